/*
 * Turns one Annex-B H.264 access unit into RTP payloads and queues them as one frame.
 * find_start_codes locates the 3- and 4-byte start codes, split_nal_units turns the gaps between
 * them into unit ranges, and h264_rtp_payloads sends each unit whole when it fits max_rtp_payload,
 * or as FU-A fragments when it does not.
 */
#include "src/native_stream/h264_packetizer.h"

#include <algorithm>

namespace lintova::native_stream {
namespace {

// Two bytes per fragment go to the FU indicator and FU header, so no packet exceeds
// max_rtp_payload. A 3000-byte unit has 2999 bytes after its header: fragments of 1178, 1178 and
// 643, packets of 1180, 1180 and 645.
constexpr std::size_t fu_a_chunk = max_rtp_payload - 2;
constexpr std::uint8_t fu_a_type = 28;
constexpr std::uint8_t nri_mask = 0x60;
constexpr std::uint8_t nal_type_mask = 0x1F;
constexpr std::uint8_t fu_start = 0x80;
constexpr std::uint8_t fu_end = 0x40;

void append_fu_a_fragments(std::span<const std::uint8_t> nal, bool last_nal,
                           std::vector<RtpPayload>& payloads) {
    const std::uint8_t header = nal[0];
    // The indicator keeps only the NRI bits. The unit's type travels in the FU header, and its
    // header byte is not copied, which is why offset starts at 1.
    const std::uint8_t indicator = (header & nri_mask) | fu_a_type;
    for (std::size_t offset = 1; offset < nal.size(); offset += fu_a_chunk) {
        const std::size_t end = std::min(nal.size(), offset + fu_a_chunk);
        const bool ends_nal = end == nal.size();
        std::uint8_t fu_header = header & nal_type_mask;
        if (offset == 1) fu_header |= fu_start;
        if (ends_nal) fu_header |= fu_end;
        RtpPayload payload;
        payload.data.reserve(2 + end - offset);
        payload.data.push_back(indicator);
        payload.data.push_back(fu_header);
        payload.data.insert(payload.data.end(), nal.begin() + offset, nal.begin() + end);
        // The marker goes only on the final packet of the access unit.
        payload.marker = last_nal && ends_nal;
        payloads.push_back(std::move(payload));
    }
}

}  // namespace

std::vector<StartCode> find_start_codes(std::span<const std::uint8_t> buffer) {
    std::vector<StartCode> codes;
    std::size_t i = 0;
    // The bound keeps buffer[i + 3] in range; each match skips past its own code.
    while (i + 3 < buffer.size()) {
        if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1) {
            codes.push_back({i, 3});
            i += 3;
        } else if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 0 &&
                   buffer[i + 3] == 1) {
            codes.push_back({i, 4});
            i += 4;
        } else {
            ++i;
        }
    }
    return codes;
}

std::vector<NalUnitView> split_nal_units(std::span<const std::uint8_t> buffer,
                                         std::span<const StartCode> start_codes) {
    std::vector<NalUnitView> units;
    for (std::size_t k = 0; k < start_codes.size(); ++k) {
        const std::size_t begin = start_codes[k].offset + start_codes[k].length;
        const std::size_t end =
            k + 1 < start_codes.size() ? start_codes[k + 1].offset : buffer.size();
        // Bytes before the first start code are ignored, and back-to-back codes give no empty
        // unit.
        if (end > begin) units.push_back({begin, end - begin});
    }
    return units;
}

std::vector<RtpPayload> h264_rtp_payloads(std::span<const std::uint8_t> buffer) {
    const auto units = split_nal_units(buffer, find_start_codes(buffer));
    std::vector<RtpPayload> payloads;
    for (std::size_t j = 0; j < units.size(); ++j) {
        const auto nal = buffer.subspan(units[j].offset, units[j].length);
        const bool last_nal = j + 1 == units.size();
        if (nal.size() <= max_rtp_payload) {
            payloads.push_back({{nal.begin(), nal.end()}, last_nal});
        } else {
            append_fu_a_fragments(nal, last_nal, payloads);
        }
    }
    return payloads;
}

void packetize_h264_frame(StreamContext& context, std::span<const std::uint8_t> buffer) {
    FramePackets frame;
    frame.packets = h264_rtp_payloads(buffer);
    // fetch_add returns the value before the step, so a frame carries the timestamp it was given
    // before stepping.
    frame.timestamp = context.rtp_timestamp.fetch_add(context.timestamp_step);
    // A receiver that is gone means the stream is ending: the frame is simply dropped.
    (void)context.frame_tx.blocking_send(std::move(frame));
}

}  // namespace lintova::native_stream
