#include "src/main/streaming_commands.h"

#include <optional>
#include <utility>

#include "src/main/service_client.h"
#include "src/main/session_guard.h"

namespace lintova {
namespace {

using native_stream::NativeStream;

constexpr char stream_slot_broken[] = "Native screen stream is unavailable.";

}  // namespace

std::string native_stream_not_running() { return "Native screen stream is not running."; }

std::expected<void, std::string> start_native_stream(AppState& state) {
    auto session = require_session(state);
    if (!session) return std::unexpected(std::move(session.error()));
    // The stored stream keeps running until the new one is open and published.
    auto opened = native_stream::open_native_stream();
    if (!opened) return std::unexpected(std::move(opened.error()));
    auto published = send_native_offer(*session, opened->offer_sdp);
    if (!published) return std::unexpected(std::move(published.error()));
    auto stored = state.native.with_lock([&](std::optional<NativeStream>& slot) {
        // The old capture thread has ended before the new stream takes its place.
        slot.reset();
        slot.emplace(std::move(opened->stream));
    });
    if (!stored) return std::unexpected(stream_slot_broken);
    return {};
}

std::expected<bool, std::string> native_session_answer(AppState& state) {
    auto session = require_session(state);
    if (!session) return std::unexpected(std::move(session.error()));
    auto reply = send_native_answer(*session);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!*reply) return false;
    auto applied = state.native.with_lock(
        [&](std::optional<NativeStream>& slot) -> std::expected<void, std::string> {
            if (!slot) return std::unexpected(native_stream_not_running());
            return native_stream::apply_native_answer(*slot, (*reply)->sdp);
        });
    if (!applied) return std::unexpected(stream_slot_broken);
    if (!*applied) return std::unexpected(std::move(applied->error()));
    return true;
}

std::expected<void, std::string> native_capture_preflight() { return {}; }

}  // namespace lintova
