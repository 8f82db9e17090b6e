/*
 * Tests remote and device identifier text: fixed byte inputs pin the exact output, and generated
 * values are checked against the expected shape and alphabet.
 */
#include "agents/desktop/src/lib/identity_ids.h"

#include <gtest/gtest.h>

#include <regex>

namespace lintova {
namespace {

struct RemoteIdCase {
    std::array<std::uint8_t, 8> bytes;
    std::string id;
};

void PrintTo(const RemoteIdCase& c, std::ostream* os) { *os << c.id; }

class RemoteIdFromBytes : public testing::TestWithParam<RemoteIdCase> {};

// Only the low five bits pick a character: 0x01, 0x21, 0x41 and 0xE1 all end in 00001 and give B;
// 0x00 and 0x20 give A while 0x1F and 0xFF give 9; a hyphen follows the fourth character.
TEST_P(RemoteIdFromBytes, UsesTheLowFiveBitsOfEachByte) {
    EXPECT_EQ(remote_id_from_bytes(GetParam().bytes), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteIdFromBytes,
    testing::Values(RemoteIdCase{{0x01, 0x21, 0x41, 0xE1, 0x01, 0x21, 0x41, 0xE1}, "BBBB-BBBB"},
                    RemoteIdCase{{0x00, 0x1F, 0x20, 0xFF, 0x07, 0x08, 0x0C, 0x17}, "A9A9-HJNZ"},
                    RemoteIdCase{{0x18, 0x19, 0x1E, 0x0D, 0x14, 0x15, 0x16, 0x1A}, "238P-WXY4"}));

TEST(GenerateRemoteId, HasTheShapeAndAlphabet) {
    // The alphabet has 32 symbols, one per five-bit value, leaving out I, O, 0 and 1.
    const std::regex shape("[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}");
    for (int i = 0; i < 200; ++i) {
        std::string id = generate_remote_id();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
    }
}

TEST(DeviceIdFromBytes, SetsVersionAndVariantBits) {
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xFF);
    // All-ones and all-zero input show the version nibble forced to 4 and the top variant bits to
    // 10, so the following digit is b or 8.
    EXPECT_EQ(device_id_from_bytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(device_id_from_bytes({}), "00000000-0000-4000-8000-000000000000");
}

TEST(GenerateDeviceId, IsVersionFourUuidText) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::string first = generate_device_id();
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_NE(generate_device_id(), first);
}

}  // namespace
}  // namespace lintova
