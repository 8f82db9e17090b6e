#include "agents/desktop/src/lib/secure_random.h"

#include <sodium.h>

#include <cstdlib>

namespace lintova {

namespace {

void ensure_sodium() {
    // An identity made without a working random source would be guessable, so there is
    // no way on; libsodium itself aborts the same way if the source fails later.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
}

}  // namespace

void fill_secure_random(std::span<std::uint8_t> out) {
    ensure_sodium();
    randombytes_buf(out.data(), out.size());
}

}  // namespace lintova
