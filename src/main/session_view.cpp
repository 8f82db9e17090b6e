#include "src/main/session_view.h"

#include "platform/json/value.h"

namespace lintova {

std::string write_session_view(const SessionView& view) {
    const json::Value code = view.code;
    const json::Value state = view.state;
    return R"({"code":)" + code.dump() + R"(,"state":)" + state.dump() + "}";
}

}  // namespace lintova
