#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

constexpr auto start_limit = 60s;

}  // namespace

Xvfb::Xvfb(int width, int height, int depth) {
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);

    // Xvfb writes plenty while it runs, which a pipe nobody reads would block on.
    const std::string log = (log_dir_.path() / "xvfb.log").string();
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
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        dup2(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        // -noreset: a server left without clients would otherwise reset, wiping the root
        // window's properties and dropping the connections that arrive meanwhile.
        // -nolisten unix: only the abstract socket, which belongs to the network namespace,
        // so servers of tests in other namespaces may take the same number without sharing,
        // replacing or removing a socket file in /tmp/.X11-unix.
        execlp("Xvfb", "Xvfb", "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
               "-nolisten", "unix", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
        exit_after_failed_exec("cannot run Xvfb: ");
    }
    close(ready_pipe[1]);
    std::string number;
    char buffer[16];
    const auto deadline = std::chrono::steady_clock::now() + start_limit;
    for (ssize_t got; number.find('\n') == std::string::npos &&
                      wait_readable(ready_pipe[0], deadline) &&
                      (got = read(ready_pipe[0], buffer, sizeof buffer)) > 0;) {
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready_pipe[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::ifstream written(log);
        throw std::runtime_error("Xvfb did not start within a minute: " +
                                 std::string(std::istreambuf_iterator<char>(written), {}));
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
