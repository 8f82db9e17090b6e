#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace lintova::test {
namespace {

struct InterfaceListFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// Binds a UDP socket to `address` on any port; empty when that works, else why not.
std::string bind_error(const sockaddr* address) {
    const bool v4 = address->sa_family == AF_INET;
    const int socket_fd = socket(address->sa_family, SOCK_DGRAM, 0);
    if (socket_fd < 0) return std::strerror(errno);
    const int bound = bind(socket_fd, address, v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    const std::string error = bound == 0 ? "" : std::strerror(errno);
    close(socket_fd);
    return error;
}

// An address that became usable only later, as one still under duplicate address detection
// does, would give a process's first connections fewer candidates than its later ones.
TEST(NetworkNamespaceTest, EveryAddressIsUsableFromTheStart) {
    ifaddrs* first = nullptr;
    ASSERT_EQ(getifaddrs(&first), 0) << std::strerror(errno);
    const std::unique_ptr<ifaddrs, InterfaceListFree> list(first);
    std::string unusable;
    int usable = 0;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) continue;
        if (auto error = bind_error(address); error.empty())
            ++usable;
        else
            unusable += std::string(" ") + entry->ifa_name + ": " + error + ";";
    }
    EXPECT_GT(usable, 0);
    EXPECT_TRUE(unusable.empty()) << "cannot bind to" << unusable;
}

}  // namespace
}  // namespace lintova::test
