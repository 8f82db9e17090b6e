#include "tests/support/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lintova::test {
namespace {

std::vector<std::string> command_line(const std::filesystem::path& profile,
                                      const std::vector<std::string>& args) {
    // Without the background-networking flags Chromium tries to reach the internet.
    std::vector<std::string> line = {"/usr/bin/chromium",
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string()};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void exec_child(const std::vector<std::string>& line, const std::filesystem::path& out,
                             const std::filesystem::path& err) {
    setpgid(0, 0);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0) _exit(126);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : line) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace

Chromium::Chromium(const std::vector<std::string>& args) {
    const auto line = command_line(dir_.path() / "profile", args);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) exec_child(line, dir_.path() / "stdout", dir_.path() / "stderr");
    // Set the group from both sides so that kill_group never races the child's setpgid.
    setpgid(pid_, pid_);
    exit_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (exit_fd_ < 0) {
        kill_group();
        throw std::runtime_error("pidfd_open failed");
    }
}

Chromium::~Chromium() {
    if (pid_ > 0) kill_group();
    if (exit_fd_ >= 0) close(exit_fd_);
}

int Chromium::kill_group() {
    // The main process is reaped last, so its number still names the group when the helpers
    // that it left behind are killed.
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::expected<std::string, std::string> Chromium::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::unexpected("Chromium is not running");
    pollfd exit_event{.fd = exit_fd_, .events = POLLIN, .revents = 0};
    if (poll(&exit_event, 1, static_cast<int>(limit.count())) <= 0) {
        kill_group();
        return std::unexpected("Chromium still ran after " + std::to_string(limit.count()) + " ms");
    }
    const int status = kill_group();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected("Chromium failed (status " + std::to_string(status) +
                               "): " + read_file(dir_.path() / "stderr"));
    }
    return read_file(dir_.path() / "stdout");
}

std::expected<std::string, std::string> dump_dom(const std::string& url,
                                                 std::chrono::milliseconds virtual_time) {
    Chromium chromium(
        {"--virtual-time-budget=" + std::to_string(virtual_time.count()), "--dump-dom", url});
    return chromium.wait(std::chrono::seconds(60));
}

}  // namespace lintova::test
