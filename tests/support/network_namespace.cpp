#include "tests/support/network_namespace.h"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace lintova::test {
namespace {

[[noreturn]] void give_up(const std::string& what) {
    std::fprintf(stderr, "cannot set up a private network namespace: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

void run_ip(std::initializer_list<const char*> arguments) {
    std::vector<char*> argv{const_cast<char*>("ip")};
    for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        give_up("cannot start ip");
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command = "ip";
        for (const char* argument : arguments) command += std::string(" ") + argument;
        give_up(command + " failed");
    }
}

void add_host_interface() {
    run_ip({"link", "add", "lintova0", "type", "veth", "peer", "name", "lintova1"});
    // No IPv6 link-local addresses: they become usable only once duplicate address detection
    // ends a second or two later, so connections opened before and after would gather
    // different candidates and open different numbers of sockets.
    run_ip({"link", "set", "lintova0", "addrgenmode", "none"});
    run_ip({"link", "set", "lintova1", "addrgenmode", "none"});
    run_ip({"addr", "add", "127.0.0.2/32", "dev", "lintova0"});
    run_ip({"link", "set", "lintova0", "up"});
    run_ip({"link", "set", "lintova1", "up"});
}

}  // namespace

void enter_private_network_namespace() {
    if (unshare(CLONE_NEWNET) != 0) give_up(std::strerror(errno));
    run_ip({"link", "set", "lo", "up"});
    add_host_interface();
}

// Deleting one end of a veth pair deletes both.
NoHostInterface::NoHostInterface() { run_ip({"link", "del", "lintova0"}); }

NoHostInterface::~NoHostInterface() { add_host_interface(); }

}  // namespace lintova::test
