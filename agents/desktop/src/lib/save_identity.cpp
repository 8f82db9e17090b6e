/*
 * Turns the identity into the stored record, with the seed as Base64 text, then writes it to a
 * private temporary file and renames that file over the target.
 */
#include "agents/desktop/src/lib/save_identity.h"

#include "agents/desktop/src/lib/stored_identity.h"

namespace lintova {

std::expected<void, IdentityError> save_identity(const std::filesystem::path& path,
                                                 const ManagedIdentity& identity,
                                                 FileSystem& files) {
    std::string bytes = write_stored_identity(
        {identity.device_id, identity.remote_id, encode_key_base64(identity.signing_key.seed())});
    // Takes the sibling name: "remote-identity.json" becomes "remote-identity.tmp".
    auto temporary = std::filesystem::path(path).replace_extension("tmp");
    if (auto written = files.write_private_file(temporary, bytes); !written) {
        return std::unexpected(IdentityError::io(written.error()));
    }
    if (auto renamed = files.rename_replacing(temporary, path); !renamed) {
        return std::unexpected(IdentityError::io(renamed.error()));
    }
    return {};
}

}  // namespace lintova
