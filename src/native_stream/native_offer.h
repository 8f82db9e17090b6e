#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/sample_track.h"
#include "src/native_stream/stream_context.h"

namespace lintova::native_stream {

// The stream's connection with its offer set as local description.
struct NativeOffer {
    webrtc::SampleSource sample_source;
    std::shared_ptr<webrtc::PeerConnection> peer;
    std::string sdp;
};

// Waits at most `limit` for the connection's ICE gathering; true when it completed.
using GatheringWait =
    std::function<runtime::Task<bool>(webrtc::PeerConnection&, std::chrono::milliseconds limit)>;

// Builds the connection with one H.264 video track and its offer, gathering ICE candidates
// for at most 4 s. Runs on `runtime` while the calling (ordinary) thread waits.
// The technician's picture requests are passed on to `keyframe_requested`.
std::expected<NativeOffer, std::string> create_native_offer(
    const runtime::Handle& runtime, KeyframeFlag keyframe_requested = {},
    GatheringWait wait_for_gathering = &webrtc::PeerConnection::ice_gathering_complete_within);

// Applies the technician's answer; does not wait for ICE or DTLS. Same threading as above.
std::expected<void, std::string> set_native_answer(const runtime::Handle& runtime,
                                                   std::shared_ptr<webrtc::PeerConnection> peer,
                                                   std::string_view sdp);

}  // namespace lintova::native_stream
