#include "src/main/command_handler.h"

#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "src/main/app_state.h"
#include "src/main/command_args.h"
#include "src/main/input_command.h"
#include "src/main/session_commands.h"
#include "src/main/streaming_commands.h"

namespace lintova {
namespace {

using shell::Answer;
using shell::CommandRequest;

// The page must get one answer even when a body throws; its detail stays in the host.
constexpr const char* kCommandFailed = "Lintova could not complete this request.";

std::string result_text(const SessionView& view) { return write_session_view(view); }
std::string result_text(bool value) { return value ? "true" : "false"; }
std::string result_text(const std::optional<std::string>& text) {
    if (!text) return "null";
    return json::Value(*text).dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

template <class R>
Answer to_answer(std::expected<R, std::string> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if constexpr (std::is_void_v<R>) {
        return "null";
    } else {
        return result_text(*outcome);
    }
}

// The state is looked up after the arguments and before the body.
template <class Body>
Answer with_state(CommandRequest& request, Body&& body) {
    AppState* state = request.state.try_get<AppState>();
    if (state == nullptr) return std::unexpected("Application state is unavailable.");
    return to_answer(body(*state));
}

Answer run_start_session(CommandRequest& request) {
    auto name = read_arg<std::string>(request, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    auto server = read_arg<std::string>(request, "server");
    if (!server) return std::unexpected(std::move(server.error()));
    return with_state(request, [&](AppState& state) {
        return start_session(state, std::move(*name), std::move(*server));
    });
}

Answer run_answer_consent(CommandRequest& request) {
    auto allow = read_arg<bool>(request, "allow");
    if (!allow) return std::unexpected(std::move(allow.error()));
    return with_state(request, [&](AppState& state) { return answer_consent(state, *allow); });
}

Answer run_submit_session_answer(CommandRequest& request) {
    auto sdp = read_arg<std::string>(request, "sdp");
    if (!sdp) return std::unexpected(std::move(sdp.error()));
    return with_state(
        request, [&](AppState& state) { return submit_session_answer(state, std::move(*sdp)); });
}

Answer run_inject_input(CommandRequest& request) {
    auto event = read_arg<ControlEvent>(request, "event");
    if (!event) return std::unexpected(std::move(event.error()));
    return to_answer(inject_input(*event));
}

using Command = Answer (*)(CommandRequest&);

const std::unordered_map<std::string_view, Command>& commands() {
    static const std::unordered_map<std::string_view, Command> table = {
        {"start_session", run_start_session},
        {"session_status", [](CommandRequest& r) { return with_state(r, session_status); }},
        {"answer_consent", run_answer_consent},
        {"session_offer", [](CommandRequest& r) { return with_state(r, session_offer); }},
        {"submit_session_answer", run_submit_session_answer},
        {"start_native_stream",
         [](CommandRequest& r) { return with_state(r, start_native_stream); }},
        {"native_session_answer",
         [](CommandRequest& r) { return with_state(r, native_session_answer); }},
        {"inject_input", run_inject_input},
        {"native_capture_preflight",
         [](CommandRequest&) { return to_answer(native_capture_preflight()); }},
    };
    return table;
}

}  // namespace

bool handle_invoke(CommandRequest& request) {
    const auto found = commands().find(request.name);
    if (found == commands().end()) return false;
    try {
        request.responder.respond(found->second(request));
    } catch (...) {
        request.responder.respond(std::unexpected(kCommandFailed));
    }
    return true;
}

}  // namespace lintova
