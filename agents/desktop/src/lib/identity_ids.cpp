/*
 * Turns random bytes into the two identifier strings. Each generate_ function draws bytes from the
 * secure source and passes them to its _from_bytes partner, whose result depends only on those
 * bytes.
 */
#include "agents/desktop/src/lib/identity_ids.h"

#include <string_view>

#include "agents/desktop/src/lib/secure_random.h"

namespace lintova {

namespace {

// Thirty-two symbols, so the five low bits of a byte pick exactly one; byte 0x25 keeps 0x05 and
// gives 'F'.
constexpr std::string_view remote_id_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view hex_digits = "0123456789abcdef";

template <std::size_t Size>
std::array<std::uint8_t, Size> random_bytes() {
    std::array<std::uint8_t, Size> bytes;
    fill_secure_random(bytes);
    return bytes;
}

}  // namespace

std::string generate_remote_id() { return remote_id_from_bytes(random_bytes<8>()); }

std::string remote_id_from_bytes(const std::array<std::uint8_t, 8>& bytes) {
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4) id += '-';
        id += remote_id_alphabet[bytes[i] & 0x1F];
    }
    return id;
}

std::string generate_device_id() { return device_id_from_bytes(random_bytes<16>()); }

std::string device_id_from_bytes(std::array<std::uint8_t, 16> bytes) {
    // Keeps the low nibble: byte 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Groups the digits as 8-4-4-4-12, which gives 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex_digits[bytes[i] >> 4];
        id += hex_digits[bytes[i] & 0x0F];
    }
    return id;
}

}  // namespace lintova
