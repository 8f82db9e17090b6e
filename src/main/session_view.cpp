#include "src/main/session_view.h"

#include "platform/json/writer.h"

namespace lintova {

std::string write_session_view(const SessionView& view) {
    return json::write_string_members({{"code", view.code}, {"state", view.state}});
}

}  // namespace lintova
