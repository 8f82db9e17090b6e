/*
 * Tests Ed25519 signing keys and their key text: the RFC 8032 vector, round trips of generated
 * keys, zeroing of the seed on move and destruction, and acceptance of only canonical unpadded
 * base64url text.
 */
#include "agents/desktop/src/lib/signing_key.h"

#include <gtest/gtest.h>

#include <string>

namespace lintova {
namespace {

// RFC 8032, section 7.1, test 1.
constexpr std::string_view rfc_seed_text = "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A";
// The public key text the seed above must derive.
constexpr std::string_view rfc_public_text = "11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo";

TEST(SigningKey, DerivesThePublicKeyOfRfc8032) {
    auto key = signing_key_from_base64(rfc_seed_text);
    ASSERT_TRUE(key);
    EXPECT_EQ(public_key_base64(*key), rfc_public_text);
}

TEST(SigningKey, GeneratedKeyTextsAreCanonicalAndRoundTrip) {
    for (int i = 0; i < 64; ++i) {
        SigningKey key = generate_signing_key();
        std::string text = encode_key_base64(key.seed());
        std::string public_text = public_key_base64(key);
        for (const std::string& t : {text, public_text}) {
            // A 32-byte value is 256 bits; at six bits per character that needs 43 characters,
            // with no padding and none of the standard alphabet's + or /.
            EXPECT_EQ(t.size(), 43u);
            EXPECT_EQ(t.find_first_of("=+/"), std::string::npos) << t;
        }
        auto rebuilt = signing_key_from_base64(text);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(encode_key_base64(rebuilt->seed()), text);
        EXPECT_EQ(public_key_base64(*rebuilt), public_text);
    }
}

TEST(SigningKey, GeneratesDifferentKeys) {
    EXPECT_NE(generate_signing_key().seed(), generate_signing_key().seed());
}

TEST(SigningKey, MovingLeavesNoSeedBehind) {
    SigningKey source = generate_signing_key();
    SigningKey::Seed seed = source.seed();
    SigningKey target(std::move(source));
    EXPECT_EQ(target.seed(), seed);
    EXPECT_EQ(source.seed(), SigningKey::Seed{});  // NOLINT(bugprone-use-after-move)
}

TEST(SigningKey, DestructorZeroesTheSeed) {
    // Placement new into local storage keeps the bytes readable after the explicit destructor
    // call, so the test can inspect them.
    alignas(SigningKey) unsigned char storage[sizeof(SigningKey)];
    auto* key = new (storage) SigningKey(generate_signing_key());
    const auto* seed = key->seed().data();
    key->~SigningKey();
    for (std::size_t i = 0; i < SigningKey::Seed{}.size(); ++i) EXPECT_EQ(seed[i], 0) << i;
}

struct KeyTextCase {
    std::string name;
    std::string text;
    bool accepted;
};

void PrintTo(const KeyTextCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

// 43 characters hold 258 bits, two more than 32 bytes use, so the final character's low two bits
// must be zero; B and C set them. 42 characters decode to 31 bytes, 44 to 33, and 45 to no whole
// byte count.
std::vector<KeyTextCase> key_text_cases() {
    const std::string valid(rfc_seed_text);
    return {
        {"canonical", valid, true},
        {"padding_appended", valid + "=", false},
        {"correct_padding", valid.substr(0, 42) + "A=", false},
        {"trailing_line_feed", valid + "\n", false},
        {"leading_space", " " + valid, false},
        {"standard_alphabet", "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A", false},
        {"plus_sign", "nWGxne+9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A", false},
        {"low_bit_set", valid.substr(0, 42) + "B", false},
        {"second_low_bit_set", valid.substr(0, 42) + "C", false},
        {"thirty_one_bytes", valid.substr(0, 41) + "A", false},
        {"thirty_three_bytes", valid + "A", false},
        {"impossible_length", valid.substr(0, 42) + "AAA", false},
        {"empty", "", false},
        {"embedded_zero", valid.substr(0, 20) + std::string(1, '\0') + valid.substr(21), false},
    };
}

class KeyText : public testing::TestWithParam<KeyTextCase> {};

TEST_P(KeyText, IsAcceptedOnlyWhenCanonical) {
    EXPECT_EQ(signing_key_from_base64(GetParam().text).has_value(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyText, testing::ValuesIn(key_text_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(KeyText, RejectionIsInvalidKey) {
    // The text decodes to three bytes, not 32, and the rejection's kind is InvalidKey.
    auto key = signing_key_from_base64("AAAA");
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, IdentityError::Kind::InvalidKey);
}

struct DecodeCase {
    std::string text;
    std::optional<std::vector<std::uint8_t>> bytes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class DecodeKeyBase64 : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeKeyBase64, DecodesOnlyCanonicalText) {
    auto bytes = decode_key_base64(GetParam().text);
    if (GetParam().bytes) {
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, *GetParam().bytes);
    } else {
        EXPECT_FALSE(bytes);
    }
}

// Traced cases: -_8 is 62, 63, 60, whose 18 bits give 0xFB, 0xFF with two zero bits left over; AB
// leaves nonzero spare bits; a lone A has too few bits for a byte; padding, the standard + and /
// and a space are refused; empty text decodes to no bytes.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeKeyBase64,
                         testing::Values(DecodeCase{"", std::vector<std::uint8_t>{}},
                                         DecodeCase{"-_8", std::vector<std::uint8_t>{0xFB, 0xFF}},
                                         DecodeCase{"AA", std::vector<std::uint8_t>{0x00}},
                                         DecodeCase{"AB", std::nullopt},
                                         DecodeCase{"AA==", std::nullopt},
                                         DecodeCase{"A", std::nullopt},
                                         DecodeCase{"+/8", std::nullopt},
                                         DecodeCase{"AA A", std::nullopt}));

}  // namespace
}  // namespace lintova
