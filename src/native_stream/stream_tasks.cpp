/*
 * Three coroutine tasks link a stream's parts: one turns track events into a key-frame request,
 * one moves packetized frames from the capture channel into the video track, and one closes the
 * peer connection once the stop signal fires.
 */
#include "src/native_stream/stream_tasks.h"

namespace lintova::native_stream {

runtime::Task<void> drain_track_events(runtime::Receiver<webrtc::TrackEvent> events,
                                       KeyframeFlag keyframe_requested) {
    // Draining keeps the bounded queue from staying full. (g++ 12 miscompiles a bare
    // `while (co_await ...) {}`, hence the explicit loop.)
    for (;;) {
        auto event = co_await events.recv();
        if (!event) co_return;
        // Every event sets the flag whatever its kind; with the default empty flag the events are
        // only drained.
        if (keyframe_requested) keyframe_requested->store(true);
    }
}

runtime::Task<void> forward_frame_packets(FrameReceiver frames, webrtc::SampleSource samples) {
    while (auto frame = co_await frames.recv()) {
        for (auto& payload : frame->packets) {
            // Payload bytes are moved out, so each frame is consumed once; all payloads of one
            // frame carry that frame's timestamp.
            samples.push({.kind = webrtc::MediaKind::video,
                          .rtp_timestamp = frame->timestamp,
                          .payload = std::move(payload.data),
                          .marker = payload.marker});
        }
    }
}

runtime::Task<void> close_peer_on_stop(runtime::Notify stop_signal,
                                       std::shared_ptr<webrtc::PeerConnection> peer) {
    co_await stop_signal.notified();
    peer->close();
}

}  // namespace lintova::native_stream
