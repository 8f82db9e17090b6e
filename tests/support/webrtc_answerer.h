#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lintova::test {

struct ReceivedPacket {
    int payload_type;
    std::uint32_t timestamp;
    bool marker;
    std::uint32_t ssrc;
    std::uint16_t sequence;
};

// The technician's side, played by GStreamer's webrtcbin: answers an offer and hands out the
// RTP packets it receives. Use only inside a private network namespace.
class WebrtcAnswerer {
  public:
    WebrtcAnswerer();
    ~WebrtcAnswerer();
    WebrtcAnswerer(const WebrtcAnswerer&) = delete;
    WebrtcAnswerer& operator=(const WebrtcAnswerer&) = delete;

    // Applies the offer, answers it and waits for gathering. Only 127.x candidates are kept.
    std::string answer(const std::string& offer);
    // The next decrypted RTP packet, or nothing within `limit`.
    std::optional<ReceivedPacket> next_packet(std::chrono::milliseconds limit);
    // Makes the receiver's RTP session send a picture-loss indication (RTCP PLI).
    void request_picture_loss();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace lintova::test
