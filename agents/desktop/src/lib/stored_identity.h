#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "agents/desktop/src/lib/identity_error.h"

namespace lintova {

// The record of remote-identity.json. An absent `remote_id` reads as "".
struct StoredManagedIdentity {
    std::string device_id;
    std::string remote_id;
    std::string signing_key;

    bool operator==(const StoredManagedIdentity&) const = default;
};

// Strict reading of the file's bytes; any fault is a Json error.
std::expected<StoredManagedIdentity, IdentityError> read_stored_identity(std::string_view bytes);

// The file's exact bytes: compact, keys device_id, remote_id, signing_key in that order.
std::string write_stored_identity(const StoredManagedIdentity& record);

}  // namespace lintova
