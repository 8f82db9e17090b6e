#include "src/main/session_commands.h"

#include "src/main/session_guard.h"

namespace lintova {
namespace {

// This build has no support-service client yet; say so instead of pretending.
constexpr const char* kServiceMissing = "This Lintova build cannot reach the support service yet.";

template <class T>
std::expected<T, std::string> guarded_but_unavailable(AppState& state) {
    if (auto session = require_session(state); !session) return std::unexpected(session.error());
    return std::unexpected(kServiceMissing);
}

}  // namespace

std::expected<SessionView, std::string> start_session(AppState&, std::string, std::string) {
    return std::unexpected(kServiceMissing);
}

std::expected<SessionView, std::string> session_status(AppState& state) {
    return guarded_but_unavailable<SessionView>(state);
}

std::expected<SessionView, std::string> answer_consent(AppState& state, bool) {
    return guarded_but_unavailable<SessionView>(state);
}

std::expected<std::optional<std::string>, std::string> session_offer(AppState& state) {
    return guarded_but_unavailable<std::optional<std::string>>(state);
}

std::expected<void, std::string> submit_session_answer(AppState& state, std::string) {
    return guarded_but_unavailable<void>(state);
}

}  // namespace lintova
