/*
 * Checks that h264_rtp_payloads cuts an Annex B buffer into RTP payloads: units up to 1180 bytes
 * go whole, longer ones as type 28 fragments of at most 1180 bytes, and only the buffer's last
 * payload carries the marker. A table of cases checks the payload sizes and, through a small
 * depacketizer, that the units come back unchanged. Further tests check the fragment header bits,
 * the start-code split, and that packetize_h264_frame stamps each frame it sends through a
 * context's channel 6000 above the last, wrapping at 2^32.
 */
#include "src/native_stream/h264_packetizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lintova::native_stream {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A NAL unit of `size` bytes: `header`, then a counting pattern free of start codes.
Bytes nal_unit(std::size_t size, std::uint8_t header = 0x41) {
    // The bytes after the header run from 1 to 250 and are never 0, so no start code can appear
    // inside the unit.
    Bytes nal{header};
    for (std::size_t i = 1; i < size; ++i) nal.push_back(static_cast<std::uint8_t>(1 + i % 250));
    return nal;
}

Bytes annex_b(const std::vector<Bytes>& nal_units) {
    Bytes stream;
    for (const Bytes& nal : nal_units) {
        // Each unit is preceded by a four-byte start code.
        stream.insert(stream.end(), {0, 0, 0, 1});
        stream.insert(stream.end(), nal.begin(), nal.end());
    }
    return stream;
}

// Rebuilds the NAL units a receiver would get from the payloads.
std::vector<Bytes> depacketize(const std::vector<RtpPayload>& payloads) {
    std::vector<Bytes> units;
    for (const RtpPayload& payload : payloads) {
        // Type 28 in the low five bits marks a fragment; any other payload is a whole unit.
        if ((payload.data[0] & 0x1F) != 28) {
            units.push_back(payload.data);
            continue;
        }
        // A set start bit opens a new unit whose header takes its top three bits from the
        // indicator and its type from the fragment header.
        if (payload.data[1] & 0x80)
            units.push_back(
                {static_cast<std::uint8_t>((payload.data[0] & 0xE0) | (payload.data[1] & 0x1F))});
        // Each fragment adds its bytes after the two-byte header to the newest unit.
        units.back().insert(units.back().end(), payload.data.begin() + 2, payload.data.end());
    }
    return units;
}

struct Case {
    std::string name;
    Bytes buffer;
    std::vector<std::size_t> payload_sizes;
    std::vector<Bytes> nal_units;  // what the payloads must carry
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

std::vector<Case> cases() {
    const Bytes nal_30 = nal_unit(30, 0x67), nal_8 = nal_unit(8, 0x68),
                nal_5000 = nal_unit(5000, 0x65);
    // A fragment carries 1178 bytes of the unit after its header byte: 1181 bytes leave 1180 to
    // send, 1178 and then 2, giving payloads of 1180 and 4; 5000 bytes leave 4999, four full
    // fragments and 287, so the last payload is 289.
    return {
        {"empty buffer", {}, {}, std::vector<Bytes>{}},
        {"no start code", {1, 2, 3, 4, 5}, {}, std::vector<Bytes>{}},
        {"fewer than four bytes", {0, 0, 1}, {}, std::vector<Bytes>{}},
        {"one byte after a start code", {0, 0, 1, 0x09}, {1}, std::vector<Bytes>{{0x09}}},
        {"three-byte code in the last three bytes stays in the unit",
         {0, 0, 1, 0x41, 0x42, 0, 0, 1},
         {5},
         std::vector<Bytes>{{0x41, 0x42, 0, 0, 1}}},
        {"four-byte code in the last four bytes ends the unit",
         {0, 0, 1, 0x41, 0x42, 0, 0, 0, 1},
         {2},
         std::vector<Bytes>{{0x41, 0x42}}},
        {"codes side by side and leading bytes give nothing",
         {7, 8, 0, 0, 1, 0, 0, 0, 1, 0x41},
         {1},
         std::vector<Bytes>{{0x41}}},
        {"zero before a four-byte code stays in the unit",
         {0, 0, 1, 0x41, 0, 0, 0, 0, 1, 0x42},
         {2, 1},
         std::vector<Bytes>{{0x41, 0}, {0x42}}},
        {"1180 bytes go whole",
         annex_b({nal_unit(1180)}),
         {1180},
         std::vector<Bytes>{nal_unit(1180)}},
        {"1181 bytes give two fragments",
         annex_b({nal_unit(1181)}),
         {1180, 4},
         std::vector<Bytes>{nal_unit(1181)}},
        {"2357 bytes give two full fragments",
         annex_b({nal_unit(2357)}),
         {1180, 1180},
         std::vector<Bytes>{nal_unit(2357)}},
        {"2358 bytes give three fragments",
         annex_b({nal_unit(2358)}),
         {1180, 1180, 3},
         std::vector<Bytes>{nal_unit(2358)}},
        {"30, 8 and 5000 bytes give seven payloads",
         annex_b({nal_30, nal_8, nal_5000}),
         {30, 8, 1180, 1180, 1180, 1180, 289},
         std::vector<Bytes>{nal_30, nal_8, nal_5000}},
    };
}

class PacketizerCase : public testing::TestWithParam<Case> {};

TEST_P(PacketizerCase, CutsTheBufferIntoPayloads) {
    const Case& c = GetParam();
    const auto payloads = h264_rtp_payloads(c.buffer);
    std::vector<std::size_t> sizes;
    for (const auto& payload : payloads) sizes.push_back(payload.data.size());
    EXPECT_EQ(sizes, c.payload_sizes);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        // Only the buffer's last payload carries the marker.
        EXPECT_EQ(payloads[i].marker, i + 1 == payloads.size()) << "payload " << i;
    }
    EXPECT_EQ(depacketize(payloads), c.nal_units);
}

// Test names may hold only letters, digits and underscores, so every other character becomes an
// underscore.
INSTANTIATE_TEST_SUITE_P(Table, PacketizerCase, testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(PacketizerTest, FragmentHeadersCarryTheNalHeaderBits) {
    // 3000 bytes leave 2999 after the header: two fragments of 1178 and 643 in a third.
    const auto payloads = h264_rtp_payloads(annex_b({nal_unit(3000, 0x65)}));
    ASSERT_EQ(payloads.size(), 3u);
    // The indicator keeps the header's top bits, 0x60, with type 28, giving 0x7C.
    for (const auto& payload : payloads) EXPECT_EQ(payload.data[0], 0x7C);
    // The fragment header carries type 5 with the start bit 0x80 on the first fragment, neither
    // bit in the middle and the end bit 0x40 on the last.
    EXPECT_EQ(payloads[0].data[1], 0x85);
    EXPECT_EQ(payloads[1].data[1], 0x05);
    EXPECT_EQ(payloads[2].data[1], 0x45);
}

TEST(PacketizerTest, SplitLeavesOutEmptyUnitsAndKeepsOrder) {
    const Bytes buffer{9, 0, 0, 1, 0, 0, 1, 0x41, 0x42, 0, 0, 0, 1, 0x43};
    // The codes at 1 and 4 are three bytes long and the one at 9 four; the unit between the first
    // two is empty and left out.
    const auto codes = find_start_codes(buffer);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[2].offset, 9u);
    EXPECT_EQ(codes[2].length, 4u);
    const auto units = split_nal_units(buffer, codes);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].offset, 7u);
    EXPECT_EQ(units[0].length, 2u);
    EXPECT_EQ(units[1].offset, 13u);
    EXPECT_EQ(units[1].length, 1u);
}

class PacketizeFrameTest : public testing::Test {
  protected:
    PacketizeFrameTest() : runtime_(*runtime::Runtime::create()) {
        auto [tx, rx] = make_frame_channel(runtime_.handle());
        receiver_.emplace(std::move(rx));
        context_ = std::make_unique<StreamContext>(
            runtime_.handle(), nullptr, runtime::Notify(runtime_.handle()), std::move(tx));
    }

    // Blocks until the next frame arrives.
    FramePackets receive() { return *runtime_.handle().block_on((*receiver_).recv()); }

    runtime::Runtime runtime_;
    std::optional<FrameReceiver> receiver_;
    std::unique_ptr<StreamContext> context_;
};

TEST_F(PacketizeFrameTest, StampsFramesInStepsOf6000EvenWhenEmpty) {
    const Bytes frame = annex_b({nal_unit(10)});
    // An empty frame still takes a timestamp and is sent with no packets.
    packetize_h264_frame(*context_, frame);
    packetize_h264_frame(*context_, {});
    packetize_h264_frame(*context_, frame);
    const FramePackets first = receive();
    EXPECT_EQ(first.timestamp, 0u);
    EXPECT_EQ(first.packets.size(), 1u);
    const FramePackets second = receive();
    EXPECT_EQ(second.timestamp, 6000u);
    EXPECT_TRUE(second.packets.empty());
    EXPECT_EQ(receive().timestamp, 12000u);
}

TEST_F(PacketizeFrameTest, TimestampWrapsAtFrame715828) {
    // 6000 * 715827 = 4294962000, still below 2^32; the next step gives 4294968000 - 4294967296 =
    // 704.
    context_->rtp_timestamp = static_cast<std::uint32_t>(6000ull * 715827 % (1ull << 32));
    packetize_h264_frame(*context_, {});
    packetize_h264_frame(*context_, {});
    EXPECT_EQ(receive().timestamp, 4294962000u);
    EXPECT_EQ(receive().timestamp, 704u);
}

TEST_F(PacketizeFrameTest, ClosedReceiverDropsFramesQuietly) {
    // With no receiver the frames are dropped, but the timestamp still advances 6000 per frame.
    receiver_.reset();
    packetize_h264_frame(*context_, annex_b({nal_unit(10)}));
    packetize_h264_frame(*context_, annex_b({nal_unit(10)}));
    EXPECT_EQ(context_->rtp_timestamp, 12000u);
}

TEST_F(PacketizeFrameTest, SeparateContextsCountSeparately) {
    auto [tx, rx] = make_frame_channel(runtime_.handle());
    StreamContext other{runtime_.handle(), nullptr, runtime::Notify(runtime_.handle()),
                        std::move(tx)};
    // Each context keeps its own timestamp, so both first frames are stamped 0.
    packetize_h264_frame(*context_, {});
    packetize_h264_frame(other, {});
    EXPECT_EQ(receive().timestamp, 0u);
    EXPECT_EQ(runtime_.handle().block_on(rx.recv())->timestamp, 0u);
}

}  // namespace
}  // namespace lintova::native_stream
