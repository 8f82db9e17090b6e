#pragma once

#include <expected>
#include <filesystem>

#include "agents/desktop/src/lib/file_system.h"
#include "agents/desktop/src/lib/identity_error.h"
#include "agents/desktop/src/lib/managed_identity.h"

namespace lintova {

// Reads the identity at `path`, or creates and saves a new one when no file is there. An
// existing file is never replaced by a new identity: a broken one fails every call.
std::expected<ManagedIdentity, IdentityError> load_or_create_identity(
    std::filesystem::path path, FileSystem& files = system_file_system());

}  // namespace lintova
