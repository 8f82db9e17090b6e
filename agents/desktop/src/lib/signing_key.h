#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agents/desktop/src/lib/identity_error.h"

namespace lintova {

// An Ed25519 key pair that owns its 32-byte seed and overwrites it with zeros when released.
class SigningKey {
  public:
    using Seed = std::array<std::uint8_t, 32>;
    using PublicKey = std::array<std::uint8_t, 32>;

    explicit SigningKey(const Seed& seed);
    ~SigningKey();
    SigningKey(SigningKey&& other) noexcept;
    SigningKey& operator=(SigningKey&& other) noexcept;
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    const Seed& seed() const { return seed_; }
    const PublicKey& public_key() const { return public_key_; }

  private:
    void take(SigningKey& other) noexcept;

    Seed seed_;
    PublicKey public_key_;
};

struct Base64Error {};

SigningKey generate_signing_key();

// URL-safe Base64 without padding: 43 characters for 32 bytes.
std::string encode_key_base64(std::span<const std::uint8_t, 32> bytes);

// Accepts only canonical URL-safe unpadded Base64: the text that encoding the result gives back.
std::expected<std::vector<std::uint8_t>, Base64Error> decode_key_base64(std::string_view text);

// Accepts exactly the canonical 43-character key texts; every rejection is InvalidKey.
std::expected<SigningKey, IdentityError> signing_key_from_base64(std::string_view text);

std::string public_key_base64(const SigningKey& key);

}  // namespace lintova
