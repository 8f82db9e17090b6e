/*
 * Each override first asks whether the constructor chose that call to fail. If so, it returns the
 * configured error code without touching the disk; otherwise it forwards to the real FileSystem
 * implementation.
 */
#include "tests/support/scripted_file_system.h"

namespace lintova::test {

std::expected<bool, std::error_code> ScriptedFileSystem::exists(const std::filesystem::path& path) {
    if (fails(Call::exists)) return failure();
    return FileSystem::exists(path);
}

std::expected<std::string, std::error_code> ScriptedFileSystem::read_file(
    const std::filesystem::path& path) {
    if (fails(Call::read_file)) return failure();
    return FileSystem::read_file(path);
}

std::expected<void, std::error_code> ScriptedFileSystem::create_private_directories(
    const std::filesystem::path& path) {
    if (fails(Call::create_private_directories)) return failure();
    return FileSystem::create_private_directories(path);
}

std::expected<void, std::error_code> ScriptedFileSystem::write_private_file(
    const std::filesystem::path& path, std::string_view bytes) {
    if (fails(Call::write_private_file)) return failure();
    // Counted before forwarding, so a write whose real call then fails is still counted. A
    // scripted failure returns above and is not counted.
    ++files_written_;
    return FileSystem::write_private_file(path, bytes);
}

std::expected<void, std::error_code> ScriptedFileSystem::rename_replacing(
    const std::filesystem::path& from, const std::filesystem::path& to) {
    if (fails(Call::rename)) return failure();
    return FileSystem::rename_replacing(from, to);
}

}  // namespace lintova::test
