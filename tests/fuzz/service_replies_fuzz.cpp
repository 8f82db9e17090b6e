#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/main/service_replies.h"
#include "src/main/session_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto start = lintova::read_start_response(body);
    auto status = lintova::read_status_response(body);
    (void)lintova::read_signal_response(body);
    if (!start || !status) return 0;
    // The page's view of what was read must read back as the same code and state.
    std::string view = lintova::write_session_view({start->code, status->state});
    auto code = lintova::read_start_response(view);
    auto state = lintova::read_status_response(view);
    if (!code || code->code != start->code || !state || state->state != status->state) {
        __builtin_trap();
    }
    return 0;
}
