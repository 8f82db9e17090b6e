#include "tests/support/xvfb.h"

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lintova::test {
Xvfb::Xvfb(int width, int height, int depth) {
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);

    int ready_pipe[2];
    if (pipe(ready_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(ready_pipe[0]);
        // Without a display argument Xvfb claims a free number through its lock file, which
        // parallel fixtures cannot race on, and writes it to -displayfd once it accepts clients.
        const std::string fd = std::to_string(ready_pipe[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready_pipe[1]);
    std::string number;
    char c;
    while (read(ready_pipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready_pipe[0]);
    if (number.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace lintova::test
