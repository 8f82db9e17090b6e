#pragma once

#include <cstdint>
#include <vector>

#include "platform/webrtc/sample_track.h"

namespace lintova::test {

struct QueuedPacket {
    std::uint32_t timestamp;
    bool marker;
    std::uint16_t sequence;
    std::vector<std::uint8_t> payload;
};

// Plays the sender's part for a track that is in no connection: takes every packet waiting in
// its sample queue, in order. Call once per track.
std::vector<QueuedPacket> take_queued_packets(webrtc::Track& track);

}  // namespace lintova::test
