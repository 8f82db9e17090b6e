#pragma once

namespace lintova::test {

// Moves the calling process into a network namespace of its own, before any thread starts:
// loopback up, plus a veth pair whose one end holds 127.0.0.2/32. libnice skips loopback, so
// the veth gives it a host candidate that still stays inside 127.0.0.0/8. Nothing sent from
// here, multicast included, can leave the machine. Aborts the process when this is impossible.
void enter_private_network_namespace();

// Inside that namespace: removes the veth pair for its lifetime, so ICE gathering finds no
// interface and never completes.
class NoHostInterface {
  public:
    NoHostInterface();
    ~NoHostInterface();
    NoHostInterface(const NoHostInterface&) = delete;
    NoHostInterface& operator=(const NoHostInterface&) = delete;
};

}  // namespace lintova::test
