#pragma once

#include <expected>
#include <filesystem>

#include "agents/desktop/src/lib/file_system.h"
#include "agents/desktop/src/lib/identity_error.h"
#include "agents/desktop/src/lib/managed_identity.h"

namespace lintova {

// Writes the identity to the sibling "<stem>.tmp" and renames it over `path`, so the identity
// file is replaced in one step or not at all. Only Io errors occur.
std::expected<void, IdentityError> save_identity(const std::filesystem::path& path,
                                                 const ManagedIdentity& identity,
                                                 FileSystem& files = system_file_system());

}  // namespace lintova
