/*
 * Produces random hex tokens of any byte length from libsodium, and compares tokens in constant
 * time once their lengths agree.
 */
#include "platform/shell/random_token.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace lintova::shell {

std::string random_hex(std::size_t bytes) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    // Zero bytes gives an empty vector and, after the terminator is popped, an empty string.
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    // Two hex digits per byte plus the terminator sodium_bin2hex writes: 16 bytes give 32
    // characters.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
}

bool tokens_match(std::string_view expected, std::string_view offered) {
    // A length mismatch returns before any byte comparison.
    return expected.size() == offered.size() &&
           sodium_memcmp(expected.data(), offered.data(), expected.size()) == 0;
}

}  // namespace lintova::shell
