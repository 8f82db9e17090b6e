#include "src/main/identity_store.h"

#include "agents/desktop/src/lib/identity_ids.h"
#include "agents/desktop/src/lib/save_identity.h"
#include "agents/desktop/src/lib/stored_identity.h"

namespace lintova {

namespace {

std::expected<ManagedIdentity, IdentityError> save_and_return(const std::filesystem::path& path,
                                                              ManagedIdentity identity,
                                                              FileSystem& files) {
    if (auto saved = save_identity(path, identity, files); !saved) {
        return std::unexpected(saved.error());
    }
    return identity;
}

std::expected<ManagedIdentity, IdentityError> create_identity(const std::filesystem::path& path,
                                                              FileSystem& files) {
    SigningKey key = generate_signing_key();
    std::string device_id = generate_device_id();
    ManagedIdentity identity{std::move(device_id), generate_remote_id(), std::move(key)};
    if (path.has_parent_path()) {
        if (auto created = files.create_private_directories(path.parent_path()); !created) {
            return std::unexpected(IdentityError::io(created.error()));
        }
    }
    return save_and_return(path, std::move(identity), files);
}

std::expected<ManagedIdentity, IdentityError> load_identity(const std::filesystem::path& path,
                                                            FileSystem& files) {
    auto bytes = files.read_file(path);
    if (!bytes) return std::unexpected(IdentityError::io(bytes.error()));
    auto stored = read_stored_identity(*bytes);
    if (!stored) return std::unexpected(stored.error());
    bool remote_id_missing = stored->remote_id.empty();
    if (remote_id_missing) stored->remote_id = generate_remote_id();
    auto key = signing_key_from_base64(stored->signing_key);
    if (!key) return std::unexpected(key.error());
    ManagedIdentity identity{std::move(stored->device_id), std::move(stored->remote_id),
                             std::move(*key)};
    if (!remote_id_missing) return identity;
    return save_and_return(path, std::move(identity), files);
}

}  // namespace

std::expected<ManagedIdentity, IdentityError> load_or_create_identity(std::filesystem::path path,
                                                                      FileSystem& files) {
    // Only a file known to be absent may be created: when its existence cannot be told, the
    // create path's rename could replace an identity that is there.
    auto exists = files.exists(path);
    if (!exists) return std::unexpected(IdentityError::io(exists.error()));
    if (!*exists) return create_identity(path, files);
    return load_identity(path, files);
}

}  // namespace lintova
