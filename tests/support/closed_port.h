#pragma once

namespace lintova::test {

// A port of 127.0.0.1 that refuses connections: bound, never listening, and held for the
// fixture's lifetime so no other test can take it meanwhile.
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace lintova::test
