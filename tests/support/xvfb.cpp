#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lintova::test {
namespace {

bool display_taken(int number) {
    return std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number));
}

}  // namespace

Xvfb::Xvfb(int width, int height, int depth) {
    // Spread fixtures of parallel test processes over distinct numbers.
    int number = 100 + static_cast<int>(getpid() % 400);
    while (display_taken(number)) ++number;
    display_ = ":" + std::to_string(number);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);

    int ready_pipe[2];
    if (pipe(ready_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(ready_pipe[0]);
        // Xvfb writes its display number to -displayfd once it accepts clients.
        const std::string fd = std::to_string(ready_pipe[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready_pipe[1]);
    char buffer[16];
    ssize_t got = read(ready_pipe[0], buffer, sizeof buffer);
    close(ready_pipe[0]);
    if (got <= 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start on " + display_);
    }
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace lintova::test
