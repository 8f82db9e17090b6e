#pragma once

#include <atomic>
#include <cstdint>

#include "platform/webrtc/gst_holders.h"
#include "platform/webrtc/sample_track.h"

namespace lintova::webrtc::detail {

// What the sender stamps on each packet as it leaves the queue. Owned by the sender's probe on
// the queue's pad, so the event queue's sending end goes when the probe is removed.
struct SenderState {
    runtime::Sender<TrackEvent> events;
    std::uint32_t ssrc;
    // Set when the track is added to a connection; read by the sender's streaming thread.
    std::atomic<int> payload_type{0};
    std::uint16_t next_sequence;
};

// Shared by the track and its sample source, so a source outliving the connection stays safe.
struct TrackCore {
    MediaKind kind;
    std::uint32_t ssrc;
    ElementHolder appsrc;
    PadHolder src_pad;
    gulong sender_probe = 0;
    // Valid while the track lives: the track removes the probe that owns it.
    SenderState* sender = nullptr;
    std::atomic<bool> closed{false};
};

}  // namespace lintova::webrtc::detail
