#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace lintova {

// The file-system calls of the identity file. Each one is virtual so a test can make a
// single call fail while the others reach the real file system.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Whether something exists at `path`, following links; an error when that cannot be told.
    virtual std::expected<bool, std::error_code> exists(const std::filesystem::path& path);
    virtual std::expected<std::string, std::error_code> read_file(
        const std::filesystem::path& path);
    // Creates `path` and its missing ancestors, each readable by the owner only.
    virtual std::expected<void, std::error_code> create_private_directories(
        const std::filesystem::path& path);
    // Writes `bytes` to a new file at `path` that only the owner can read, replacing whatever
    // was there.
    virtual std::expected<void, std::error_code> write_private_file(
        const std::filesystem::path& path, std::string_view bytes);
    virtual std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                                  const std::filesystem::path& to);
};

FileSystem& system_file_system();

}  // namespace lintova
