#include "tests/support/network_namespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lintova::test {
namespace {

std::unexpected<std::string> failure(const char* step) {
    return std::unexpected(std::string(step) + ": " + std::strerror(errno));
}

}  // namespace

std::expected<void, std::string> enter_private_network() {
    if (unshare(CLONE_NEWNET) != 0) return failure("unshare(CLONE_NEWNET)");
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) return failure("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    const auto result = up ? std::expected<void, std::string>{} : failure("bringing lo up");
    close(control);
    return result;
}

}  // namespace lintova::test
