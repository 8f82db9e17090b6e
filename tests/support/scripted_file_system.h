/*
 * Declares a FileSystem test double that overrides every operation in the Call list. It lets at
 * most one chosen operation fail with a fixed std::errc and counts write_private_file calls.
 * Default construction scripts no failure, so every call reaches the real file system.
 */
#pragma once

#include <optional>
#include <system_error>

#include "agents/desktop/src/lib/file_system.h"

namespace lintova::test {

// The real file system, except that one chosen call fails; counts the files written.
class ScriptedFileSystem : public FileSystem {
  public:
    // One enumerator per overridden method; rename stands for rename_replacing.
    enum class Call { exists, read_file, create_private_directories, write_private_file, rename };

    ScriptedFileSystem() = default;
    // The error defaults to permission denied when only the failing call is given.
    explicit ScriptedFileSystem(Call failing, std::errc error = std::errc::permission_denied)
        : failing_(failing), error_(error) {}

    // Counts write_private_file calls that got past the scripted failure, whether or not the real
    // write then succeeded.
    int files_written() const { return files_written_; }

    std::expected<bool, std::error_code> exists(const std::filesystem::path& path) override;
    std::expected<std::string, std::error_code> read_file(
        const std::filesystem::path& path) override;
    std::expected<void, std::error_code> create_private_directories(
        const std::filesystem::path& path) override;
    std::expected<void, std::error_code> write_private_file(const std::filesystem::path& path,
                                                            std::string_view bytes) override;
    std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                          const std::filesystem::path& to) override;

  private:
    // An empty failing_ never equals a Call, so a default-constructed object fails nothing.
    bool fails(Call call) const { return failing_ == call; }
    std::unexpected<std::error_code> failure() const {
        return std::unexpected(std::make_error_code(error_));
    }

    std::optional<Call> failing_;
    // Used only when failing_ holds a value.
    std::errc error_ = std::errc::permission_denied;
    int files_written_ = 0;
};

}  // namespace lintova::test
