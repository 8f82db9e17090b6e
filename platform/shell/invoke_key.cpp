/*
 * Draws 32 random bytes from libsodium as a 64-character lowercase hex key, and compares keys
 * without timing differences beyond their length.
 */
#include "platform/shell/invoke_key.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace lintova::shell {

std::string make_invoke_key() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    std::array<unsigned char, 32> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    // Room for 64 hex digits plus the terminator sodium_bin2hex writes; pop_back drops the
    // terminator.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

bool invoke_key_matches(std::string_view expected, std::string_view offered) {
    // The length test must come first because sodium_memcmp compares a fixed count; unequal
    // lengths return at once.
    return expected.size() == offered.size() &&
           sodium_memcmp(expected.data(), offered.data(), expected.size()) == 0;
}

}  // namespace lintova::shell
