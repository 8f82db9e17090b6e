/*
 * Derives Ed25519 key pairs from 32-byte seeds with libsodium and converts keys to and from
 * URL-safe unpadded Base64. Each local buffer that holds secret bytes (the derived secret key, a
 * fresh seed, decoded text) is zeroed by WipeOnExit when its scope ends. SigningKey zeroes its own
 * seed when it is destroyed and when it is moved from.
 */
#include "agents/desktop/src/lib/signing_key.h"

#include <sodium.h>

#include <algorithm>

#include "agents/desktop/src/lib/secure_random.h"

namespace lintova {

namespace {

constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    // The length includes a terminating zero: 32 bytes need 43 characters plus 1, so 44.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.pop_back();  // the terminating zero
    return text;
}

// Wipes a buffer that held a seed when it goes out of scope.
class WipeOnExit {
  public:
    explicit WipeOnExit(std::span<std::uint8_t> buffer) : buffer_(buffer) {}
    ~WipeOnExit() { sodium_memzero(buffer_.data(), buffer_.size()); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

  private:
    std::span<std::uint8_t> buffer_;
};

}  // namespace

SigningKey::SigningKey(const Seed& seed) : seed_(seed) {
    // Needed only as an output of the derivation; just the seed and the public key are kept.
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key;
    WipeOnExit wipe(secret_key);
    crypto_sign_seed_keypair(public_key_.data(), secret_key.data(), seed_.data());
}

SigningKey::~SigningKey() { sodium_memzero(seed_.data(), seed_.size()); }

// The moved-from key keeps its public key, but its seed is zeroed.
SigningKey::SigningKey(SigningKey&& other) noexcept { take(other); }

SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
    // Without this check, take would copy the seed onto itself and then zero it.
    if (this != &other) take(other);
    return *this;
}

void SigningKey::take(SigningKey& other) noexcept {
    seed_ = other.seed_;
    public_key_ = other.public_key_;
    sodium_memzero(other.seed_.data(), other.seed_.size());
}

SigningKey generate_signing_key() {
    SigningKey::Seed seed;
    // Declared before the fill, so the local seed is zeroed on every exit; the SigningKey keeps
    // its own copy.
    WipeOnExit wipe(seed);
    fill_secure_random(seed);
    return SigningKey(seed);
}

std::string encode_key_base64(std::span<const std::uint8_t, 32> bytes) {
    return encode_base64(bytes);
}

std::expected<std::vector<std::uint8_t>, Base64Error> decode_key_base64(std::string_view text) {
    // No byte count gives 4k+1 characters.
    if (text.size() % 4 == 1) return std::unexpected(Base64Error{});
    // Room for the longest possible result: 43 characters give 43 * 3 / 4 + 1 = 33 bytes.
    std::vector<std::uint8_t> bytes(text.size() * 3 / 4 + 1);
    std::size_t length = 0;
    auto reject = [&bytes] {
        sodium_memzero(bytes.data(), bytes.size());
        return std::unexpected(Base64Error{});
    };
    // Without an end pointer libsodium insists on the whole text, rejecting padding and
    // foreign characters; it also refuses unused low bits that are not zero.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, variant) != 0) {
        return reject();
    }
    bytes.resize(length);
    // Re-encoding and comparing lets through only text equal to the encoding of its own bytes.
    if (encode_base64(bytes) != text) return reject();
    return bytes;
}

std::expected<SigningKey, IdentityError> signing_key_from_base64(std::string_view text) {
    auto bytes = decode_key_base64(text);
    if (!bytes) return std::unexpected(IdentityError::invalid_key());
    // Wipes the decoded bytes on every exit, the size rejection below included.
    WipeOnExit wipe(*bytes);
    SigningKey::Seed seed;
    WipeOnExit wipe_seed(seed);
    // A canonical 44-character text decodes to 33 bytes and is rejected here.
    if (bytes->size() != seed.size()) return std::unexpected(IdentityError::invalid_key());
    std::ranges::copy(*bytes, seed.begin());
    return SigningKey(seed);
}

// The public key is not secret, so nothing is wiped here.
std::string public_key_base64(const SigningKey& key) { return encode_key_base64(key.public_key()); }

}  // namespace lintova
