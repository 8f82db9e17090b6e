#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lintova::test {

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// The permission bits of `path` itself, not of what a link points to.
std::filesystem::perms permissions_of(const std::filesystem::path& path);

}  // namespace lintova::test
