#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/runtime/channel.h"
#include "platform/runtime/notify.h"
#include "platform/runtime/runtime.h"

namespace lintova::webrtc {
class PeerConnection;
}

namespace lintova::native_stream {

// One H.264 RTP payload: a whole NAL unit or an FU-A fragment.
struct RtpPayload {
    std::vector<std::uint8_t> data;
    bool marker = false;
};

// One encoded frame on its way from the capture thread to the video track.
struct FramePackets {
    std::uint32_t timestamp = 0;
    std::vector<RtpPayload> packets;
};

inline constexpr std::size_t frame_channel_capacity = 8;
inline constexpr std::uint32_t rtp_timestamp_step = 6000;

using FrameSender = runtime::Sender<FramePackets>;
using FrameReceiver = runtime::Receiver<FramePackets>;

inline std::pair<FrameSender, FrameReceiver> make_frame_channel(const runtime::Handle& runtime) {
    return runtime::make_channel<FramePackets>(runtime, frame_channel_capacity);
}

// The capture thread's stop flag; it only ever goes from false to true.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

inline StopFlag make_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

// The technician's pending picture-loss or full-intra request. Shared because the event task
// that sets it starts before the stream's context exists.
using KeyframeFlag = std::shared_ptr<std::atomic<bool>>;

// What a stream's command side, capture thread and tasks share. Read-only after construction
// apart from the atomics.
struct StreamContext {
    runtime::Handle runtime;
    std::shared_ptr<webrtc::PeerConnection> peer;
    runtime::Notify stop_signal;
    FrameSender frame_tx;
    // Advanced only by the packetizer, on the capture thread.
    std::atomic<std::uint32_t> rtp_timestamp{0};
    std::uint32_t timestamp_step = rtp_timestamp_step;
    // Set by the track's event task when the technician reports picture loss; the capture
    // thread clears it when it encodes the IDR frame that answers it.
    KeyframeFlag keyframe_requested = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lintova::native_stream
