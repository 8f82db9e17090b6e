/*
 * Builds the stream's WebRTC connection and offer, and applies the answer. Each is a coroutine
 * that runs to completion on the stream runtime while the calling thread blocks. build_offer
 * creates the connection and a video sample track, hands the track's events and the keyframe flag
 * to drain_track_events, adds the track, sets the offer as local description and waits for ICE
 * gathering. Any failing step returns its error text, and wait_on turns an exception from the
 * runtime into a text too.
 */
#include "src/native_stream/native_offer.h"

#include <chrono>

#include "src/native_stream/stream_tasks.h"

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;

constexpr auto ice_gathering_bound = 4000ms;
constexpr std::size_t sample_queue_capacity = 120;
constexpr std::uint32_t video_clock_rate = 90000;
constexpr int video_payload_type = 96;
// packetization-mode=1 matches the FU-A fragmentation done by h264_packetizer.
constexpr const char* h264_fmtp =
    "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f";

template <class T>
using Outcome = std::expected<T, std::string>;

// The defaults are kept except the video codecs, which become this one H.264 codec, so the offer
// advertises no other video codec.
webrtc::Configuration native_configuration() {
    auto codec = webrtc::default_h264_codec();
    codec.fmtp = h264_fmtp;
    auto media = webrtc::default_media_capabilities();
    media.video_codecs = {codec};
    auto configuration = webrtc::default_configuration();
    configuration.media = media;
    return configuration;
}

std::unexpected<std::string> failure(const webrtc::Error& error) {
    return std::unexpected(error.text());
}

runtime::Task<Outcome<NativeOffer>> build_offer(runtime::Handle runtime,
                                                KeyframeFlag keyframe_requested,
                                                GatheringWait wait_for_gathering) {
    auto peer = webrtc::PeerConnection::create(runtime, native_configuration());
    if (!peer) co_return failure(peer.error());
    auto track =
        webrtc::create_sample_track(runtime, webrtc::MediaKind::video, sample_queue_capacity);
    if (!track) co_return failure(track.error());
    runtime.spawn(drain_track_events(std::move(track->events), std::move(keyframe_requested)));
    auto added = (*peer)->add_track(std::move(track->track), video_clock_rate, video_payload_type);
    if (!added) co_return failure(added.error());
    auto offer = co_await (*peer)->create_offer();
    if (!offer) co_return failure(offer.error());
    auto local = co_await (*peer)->set_local_description(std::move(*offer));
    if (!local) co_return failure(local.error());
    // Whether gathering finished or the bound passed, the offer carries what was gathered.
    co_await wait_for_gathering(**peer, ice_gathering_bound);
    // Read back after the wait so the SDP includes the candidates gathered since
    // set_local_description.
    auto gathered = (*peer)->local_description();
    if (!gathered) co_return std::unexpected("native WebRTC offer unavailable");
    // The sample source and the connection move into the result; track->track already went to
    // add_track.
    co_return NativeOffer{std::move(track->source), std::move(*peer), gathered->sdp()};
}

runtime::Task<Outcome<void>> apply_answer(std::shared_ptr<webrtc::PeerConnection> peer,
                                          std::string sdp) {
    // The text is parsed as an answer, and a parse error returns before the connection is touched.
    auto answer = webrtc::SessionDescription::parse(sdp, webrtc::SdpType::answer);
    if (!answer) co_return failure(answer.error());
    auto applied = co_await peer->set_remote_description(std::move(*answer));
    if (!applied) co_return failure(applied.error());
    co_return Outcome<void>{};
}

// A runtime that has shut down (its capture thread ended on its own) must not take the
// command thread down with it.
template <class T>
Outcome<T> wait_on(const runtime::Handle& runtime, runtime::Task<Outcome<T>> task) {
    try {
        // block_on runs the task on the runtime and returns its result to this ordinary thread.
        return runtime.block_on(std::move(task));
    } catch (const std::exception& error) {
        return std::unexpected(std::string("native WebRTC runtime: ") + error.what());
    }
}

}  // namespace

Outcome<NativeOffer> create_native_offer(const runtime::Handle& runtime,
                                         KeyframeFlag keyframe_requested,
                                         GatheringWait wait_for_gathering) {
    return wait_on(runtime, build_offer(runtime, std::move(keyframe_requested),
                                        std::move(wait_for_gathering)));
}

Outcome<void> set_native_answer(const runtime::Handle& runtime,
                                std::shared_ptr<webrtc::PeerConnection> peer,
                                std::string_view sdp) {
    return wait_on(runtime, apply_answer(std::move(peer), std::string(sdp)));
}

}  // namespace lintova::native_stream
