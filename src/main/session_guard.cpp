#include "src/main/session_guard.h"

namespace lintova {

std::expected<Session, std::string> require_session(AppState& state) {
    auto copied = state.session.with_lock(
        [](std::optional<Session>& session) -> std::optional<Session> { return session; });
    if (!copied) return std::unexpected("Application state is unavailable.");
    if (!*copied) return std::unexpected("Start Lintova first.");
    return std::move(**copied);
}

}  // namespace lintova
