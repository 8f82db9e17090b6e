#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace lintova::test {

Xvfb::Xvfb(int width, int height, int depth) {
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);

    int ready_pipe[2];
    if (pipe(ready_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Dies with the test process, also when that one is killed or aborts.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready_pipe[0]);
        // Without a display number Xvfb claims the first free one itself, which no
        // check of ours could do without racing parallel tests; it writes the number
        // to -displayfd once it accepts clients.
        const std::string fd = std::to_string(ready_pipe[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-displayfd",
               fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready_pipe[1]);
    std::string number;
    char buffer[16];
    for (ssize_t got; number.find('\n') == std::string::npos &&
                      (got = read(ready_pipe[0], buffer, sizeof buffer)) > 0;) {
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready_pipe[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace lintova::test
