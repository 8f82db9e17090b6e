#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "src/native_stream/stream_context.h"

namespace lintova::native_stream {

inline constexpr std::size_t max_rtp_payload = 1180;

struct StartCode {
    std::size_t offset;
    std::size_t length;
};

// A NAL unit inside the encoder's buffer.
struct NalUnitView {
    std::size_t offset;
    std::size_t length;
};

std::vector<StartCode> find_start_codes(std::span<const std::uint8_t> buffer);

std::vector<NalUnitView> split_nal_units(std::span<const std::uint8_t> buffer,
                                         std::span<const StartCode> start_codes);

// The RTP payloads of one Annex-B access unit (RFC 6184, packetization mode 1).
std::vector<RtpPayload> h264_rtp_payloads(std::span<const std::uint8_t> buffer);

// Stamps the frame and hands its payloads to the frame channel, waiting while it is full.
// A frame whose receiver is gone is dropped quietly.
void packetize_h264_frame(StreamContext& context, std::span<const std::uint8_t> buffer);

}  // namespace lintova::native_stream
