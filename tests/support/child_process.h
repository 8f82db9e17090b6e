#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lintova::test {

// A program started for a test with its standard output and error captured. Killed on
// destruction if it is still running.
class ChildProcess {
  public:
    // Variables to set; a value of std::nullopt removes the variable.
    using Environment = std::map<std::string, std::optional<std::string>>;

    ChildProcess(const std::vector<std::string>& argv, const Environment& environment = {},
                 const std::string& working_directory = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or nothing when the timeout passes or output ends.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);

    // The exit code once the process has ended, or nothing when the timeout passes first.
    // A process killed by a signal gives 128 + the signal number.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Everything written on standard error so far; complete once wait() has succeeded.
    std::string standard_error();

    pid_t pid() const { return pid_; }

  private:
    // Reads what standard error holds now, without waiting.
    void read_standard_error();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    std::string stdout_buffer_;
    std::string stderr_buffer_;
    bool stderr_open_ = true;
    std::optional<int> exit_code_;
};

// Waits until `fd` is readable or the deadline passes; false when it passed.
bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline);

// In a forked child whose exec failed: writes `cannot_run` and the reason on standard error,
// where the test's message finds it, and exits with 127.
[[noreturn]] void exit_after_failed_exec(const char* cannot_run);

}  // namespace lintova::test
