#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agents/desktop/src/lib/signing_key.h"
#include "agents/desktop/src/lib/stored_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto record = lintova::read_stored_identity(bytes);
    if (!record) return 0;
    // A record that was read must come back unchanged from its own file bytes.
    auto again = lintova::read_stored_identity(lintova::write_stored_identity(*record));
    if (!again || *again != *record) __builtin_trap();
    // An accepted key text must be the one its seed encodes to.
    if (auto key = lintova::signing_key_from_base64(record->signing_key)) {
        if (lintova::encode_key_base64(key->seed()) != record->signing_key) __builtin_trap();
    }
    return 0;
}
