#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace lintova::test {
namespace {

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides) merged[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Runs in the forked child: only calls that are safe between fork and exec.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, const char* out,
                             const char* err) {
    setpgid(0, 0);
    const int out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in_fd = open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || in_fd < 0) _exit(126);
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment) {
    auto arguments = argv;
    auto entries = merged_environment(environment);
    const auto argument_list = pointers(arguments);
    const auto entry_list = pointers(entries);
    const auto out = (dir_.path() / "stdout").string();
    const auto err = (dir_.path() / "stderr").string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) exec_child(argument_list.data(), entry_list.data(), out.c_str(), err.c_str());
    // Set the group from both sides so that kill_group never races the child's setpgid.
    setpgid(pid_, pid_);
    exit_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (exit_fd_ < 0) {
        kill_group();
        throw std::runtime_error("pidfd_open failed");
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) kill_group();
    if (exit_fd_ >= 0) close(exit_fd_);
}

int ChildProcess::kill_group() {
    // The main process is reaped last, so its number still names the group when the helpers
    // that it left behind are killed.
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::expected<std::string, std::string> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::unexpected("the program is not running");
    pollfd exit_event{.fd = exit_fd_, .events = POLLIN, .revents = 0};
    if (poll(&exit_event, 1, static_cast<int>(limit.count())) <= 0) {
        kill_group();
        return std::unexpected("the program still ran after " + std::to_string(limit.count()) +
                               " ms");
    }
    const int status = kill_group();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected("the program failed (status " + std::to_string(status) +
                               "): " + error_output());
    }
    return read_file(dir_.path() / "stdout");
}

std::string ChildProcess::error_output() const { return read_file(dir_.path() / "stderr"); }

std::expected<std::string, std::string> run_program(
    const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
    std::chrono::milliseconds limit) {
    ChildProcess program(argv, environment);
    return program.wait(limit);
}

}  // namespace lintova::test
