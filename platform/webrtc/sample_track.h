#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "platform/runtime/channel.h"
#include "platform/webrtc/error.h"

namespace lintova::webrtc {

enum class MediaKind { audio, video };

// One media sample: the payload of one RTP packet. The stack supplies sequence number, SSRC
// and payload type when it sends it.
struct Sample {
    MediaKind kind = MediaKind::video;
    std::uint32_t rtp_timestamp = 0;
    std::vector<std::uint8_t> payload;
    bool marker = false;
};

// What the technician's side asks of the track's sender (RTCP feedback).
enum class TrackEvent { picture_loss, full_intra_request };

namespace detail {
struct TrackCore;
}

// The sending side of a track's sample queue.
class SampleSource {
  public:
    explicit SampleSource(std::shared_ptr<detail::TrackCore> core) : core_(std::move(core)) {}

    // Never waits. A sample of another kind, or for a closed track, is discarded; when the queue
    // is full its oldest sample is discarded to make room. The payload is handed over uncopied.
    void push(Sample sample);

  private:
    std::shared_ptr<detail::TrackCore> core_;
};

// A media track fed from a sample queue; owned by the peer connection once added.
class Track {
  public:
    explicit Track(std::shared_ptr<detail::TrackCore> core) : core_(std::move(core)) {}
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    MediaKind kind() const;
    std::uint32_t ssrc() const;
    // For the layer's own parts; opaque elsewhere.
    detail::TrackCore& core() const { return *core_; }

  private:
    std::shared_ptr<detail::TrackCore> core_;
};

struct SampleTrack {
    SampleSource source;
    std::shared_ptr<Track> track;
    // Ends once the stack has released the track.
    runtime::Receiver<TrackEvent> events;
};

// A track whose queue keeps the newest `capacity` samples. Its events are queued on `runtime`.
std::expected<SampleTrack, Error> create_sample_track(const runtime::Handle& runtime,
                                                      MediaKind kind, std::size_t capacity);

}  // namespace lintova::webrtc
