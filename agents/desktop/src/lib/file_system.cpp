/*
 * Implements FileSystem with direct POSIX calls, turning each failure's errno into a
 * generic-category error_code. OpenFile holds a descriptor for the length of one call and closes
 * it on every early return. write_private_file removes whatever is at the path, creates a new
 * owner-only file exclusively, writes in a loop that survives partial writes and EINTR, and then
 * closes explicitly so that a late write error still reaches the caller. system_file_system hands
 * out one shared instance.
 */
#include "agents/desktop/src/lib/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lintova {

namespace {

// Owner-only rights; the process umask can only narrow them further.
constexpr mode_t owner_only_folder = 0700;
constexpr mode_t owner_only_file = 0600;

// Reads errno, so it must run right after the failing call, before anything else can change errno.
std::unexpected<std::error_code> last_error() {
    return std::unexpected(std::error_code(errno, std::generic_category()));
}

// Owns one descriptor, where -1 means none; the destructor closes it and ignores the result.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closing can report a failed write that the kernel held back.
    std::expected<void, std::error_code> close() {
        int fd = fd_;
        // Cleared before closing, so neither the destructor nor a later call closes the number
        // again, even when close fails.
        fd_ = -1;
        if (::close(fd) != 0) return last_error();
        return {};
    }

  private:
    int fd_;
};

std::expected<void, std::error_code> create_private_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), owner_only_folder) == 0) return {};
    // An existing entry is accepted only if stat, which follows links, finds a directory; its
    // rights are left as they are.
    if (errno != EEXIST) return last_error();
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return last_error();
    if (!S_ISDIR(status.st_mode))
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    return {};
}

}  // namespace

std::expected<bool, std::error_code> FileSystem::exists(const std::filesystem::path& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) return true;
    // Only ENOENT counts as absent; EACCES, ENOTDIR and the rest become errors.
    if (errno == ENOENT) return false;
    return last_error();
}

std::expected<std::string, std::error_code> FileSystem::read_file(
    const std::filesystem::path& path) {
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return last_error();
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
        // A read of 0 marks the end of the file; EINTR falls through and the loop reads again.
        if (count == 0) return bytes;
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return last_error();
        }
    }
}

std::expected<void, std::error_code> FileSystem::create_private_directories(
    const std::filesystem::path& path) {
    std::filesystem::path prefix;
    // Creates each prefix in turn: "/a/b" tries "/", then "/a", then "/a/b", and accepts the ones
    // that already exist.
    for (const auto& part : path) {
        prefix /= part;
        if (auto created = create_private_directory(prefix); !created) return created;
    }
    return {};
}

std::expected<void, std::error_code> FileSystem::write_private_file(
    const std::filesystem::path& path, std::string_view bytes) {
    // A fresh file rather than a truncated one: a file left behind by someone else could keep
    // wider rights or be a link to another place.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
    // O_EXCL fails if anything has reappeared since the unlink, and O_NOFOLLOW refuses a link in
    // the last component.
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         owner_only_file));
    if (!file.valid()) return last_error();
    while (!bytes.empty()) {
        ssize_t count = ::write(file.fd(), bytes.data(), bytes.size());
        if (count >= 0) {
            // A partial write drops only the bytes that were written, and the loop sends the rest.
            bytes.remove_prefix(static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return last_error();
        }
    }
    return file.close();
}

std::expected<void, std::error_code> FileSystem::rename_replacing(const std::filesystem::path& from,
                                                                  const std::filesystem::path& to) {
    // On POSIX, rename replaces an existing `to` in one step.
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

// A function-local static, built on the first call and shared by every caller.
FileSystem& system_file_system() {
    static FileSystem real;
    return real;
}

}  // namespace lintova
