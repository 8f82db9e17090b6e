/*
 * Starts programs with fork and execv, with the write ends of two close-on-exec pipes dup'ed onto
 * the child's standard output and error. It also keeps a pidfd so that the child's end can be
 * polled. read_line buffers standard output and cuts it at newlines. wait polls the pidfd while
 * draining the non-blocking standard error into the buffer that standard_error returns. The
 * destructor kills and reaps any child whose exit wait never collected.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace lintova::test {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Recomputed on each pass, so a poll interrupted by a signal resumes with only the time
        // that is left.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) throw std::runtime_error("poll failed");
    }
}

void exit_after_failed_exec(const char* cannot_run) {
    // Only what a forked child may call: no allocation, no lock.
    const char* reason = strerrordesc_np(errno);
    for (const char* part : {cannot_run, reason}) {
        if (write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
    }
    _exit(127);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                           const std::string& working_directory) {
    int out[2];
    int err[2];
    // O_CLOEXEC keeps these pipe ends out of every exec'd program; the copies that dup2 makes in
    // the child lose the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Made before the fork: the child may only write it.
    const std::string cannot_run = "cannot run " + argv.front() + ": ";
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Dies with the test process, also when that one is killed or aborts.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Applied on top of the inherited environment, so only the listed variables change.
        for (const auto& [name, value] : environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // Exit code 126 tells a failed chdir apart from a failed exec, which exits with 127.
        if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv's first element must be a path to the program.
        execv(args[0], args.data());
        exit_after_failed_exec(cannot_run.c_str());
    }
    // Closing the parent's write ends lets a read return 0 once the child and everything it
    // started have closed theirs.
    close(out[1]);
    close(err[1]);
    stdout_fd_ = out[0];
    stderr_fd_ = err[0];
    // Only standard error is non-blocking, so read_standard_error can drain it without waiting.
    // read_line polls before each blocking read of standard output.
    fcntl(stderr_fd_, F_SETFL, fcntl(stderr_fd_, F_GETFL) | O_NONBLOCK);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) throw std::runtime_error("pidfd_open failed");
}

ChildProcess::~ChildProcess() {
    // Only a child whose exit wait never saw is killed and reaped here, which leaves no zombie
    // behind.
    if (!exit_code_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(pidfd_);
    close(stdout_fd_);
    close(stderr_fd_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered complete lines are returned before any read. A last line without a newline
        // stays in the buffer and is never returned.
        if (auto end = stdout_buffer_.find('\n'); end != std::string::npos) {
            std::string line = stdout_buffer_.substr(0, end);
            stdout_buffer_.erase(0, end + 1);
            return line;
        }
        if (!wait_readable(stdout_fd_, deadline)) return std::nullopt;
        char chunk[4096];
        const ssize_t got = read(stdout_fd_, chunk, sizeof chunk);
        // End of output or a read error gives nothing.
        if (got <= 0) return std::nullopt;
        stdout_buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    const auto deadline = Clock::now() + timeout;
    // Standard error is read meanwhile: a child that fills its pipe would never end.
    for (;;) {
        // Clamped at zero so that a passed deadline still polls once without blocking.
        const auto left = std::max(
            0L,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd entries[2] = {{pidfd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
        // Once standard error has reached end of file, only the pidfd is polled; the closed pipe
        // would otherwise keep waking poll at once.
        const int ready = poll(entries, stderr_open_ ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw std::runtime_error("poll failed");
        if (ready == 0) return std::nullopt;
        // Standard error is drained before the exit is checked, so text written just before the
        // end is kept.
        if (entries[1].revents != 0) read_standard_error();
        if (entries[0].revents != 0) break;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // A child killed by SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_code_;
}

std::string ChildProcess::standard_error() {
    read_standard_error();
    return stderr_buffer_;
}

void ChildProcess::read_standard_error() {
    char chunk[4096];
    ssize_t got = 0;
    while (stderr_open_ && (got = read(stderr_fd_, chunk, sizeof chunk)) > 0)
        stderr_buffer_.append(chunk, static_cast<std::size_t>(got));
    // Only end of file (0) marks the pipe closed; -1 with nothing left to read leaves it open for
    // later reads.
    if (got == 0) stderr_open_ = false;
}

}  // namespace lintova::test
