#include "src/main/streaming_commands.h"

#include "src/main/session_guard.h"

namespace lintova {
namespace {

constexpr const char* kStreamMissing = "This Lintova build cannot share the screen yet.";

}  // namespace

std::expected<void, std::string> start_native_stream(AppState& state) {
    if (auto session = require_session(state); !session) return std::unexpected(session.error());
    return std::unexpected(kStreamMissing);
}

std::expected<bool, std::string> native_session_answer(AppState& state) {
    if (auto session = require_session(state); !session) return std::unexpected(session.error());
    return std::unexpected(kStreamMissing);
}

std::expected<void, std::string> native_capture_preflight() { return {}; }

}  // namespace lintova
