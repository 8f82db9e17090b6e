#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "platform/runtime/runtime.h"
#include "platform/runtime/task.h"
#include "platform/webrtc/configuration.h"
#include "platform/webrtc/error.h"
#include "platform/webrtc/sample_track.h"
#include "platform/webrtc/session_description.h"

namespace lintova::webrtc {

namespace detail {
struct Connection;

// A seam for tests: brings a new connection's pipeline (a GstElement) to PLAYING in place of
// the layer and tells whether it got there, so that a test can make the start fail part way.
inline std::atomic<bool (*)(void* pipeline)> pipeline_start = nullptr;
}  // namespace detail

// A WebRTC peer connection over GStreamer's webrtcbin, used from several threads at once.
// Host candidates only: no STUN or TURN server, and no UPnP port mapping on the router.
class PeerConnection {
  public:
    // Fails only when the GStreamer elements it needs are missing. `runtime` runs the waits.
    static std::expected<std::shared_ptr<PeerConnection>, Error> create(
        const runtime::Handle& runtime, Configuration configuration);
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    // Sends the track's samples with the configured codec of `payload_type`.
    std::expected<void, Error> add_track(std::shared_ptr<Track> track, std::uint32_t clock_rate,
                                         int payload_type);

    runtime::Task<std::expected<SessionDescription, Error>> create_offer();
    // Also starts ICE gathering.
    runtime::Task<std::expected<void, Error>> set_local_description(SessionDescription description);
    // True when gathering completed, false when `limit` passed first.
    runtime::Task<bool> ice_gathering_complete_within(std::chrono::milliseconds limit);
    // The description last set, with the candidates gathered so far.
    std::optional<SessionDescription> local_description() const;
    // The stack then runs ICE and DTLS and starts sending by itself. An answer that would not
    // receive what the offer sends, or that answers no offer, is refused; the offer then stays.
    runtime::Task<std::expected<void, Error>> set_remote_description(
        SessionDescription description);

    // Returns once the connection is closed; its tracks then discard samples. Idempotent.
    void close();

  private:
    explicit PeerConnection(std::unique_ptr<detail::Connection> connection);
    std::unique_ptr<detail::Connection> connection_;
};

}  // namespace lintova::webrtc
