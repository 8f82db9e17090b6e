#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace lintova::test {

// A private Xvfb server for one test fixture. Xvfb claims a free display number, the
// server is waited for until it accepts connections, and it is killed on destruction. It never
// resets, so what a client leaves on the root window stays, and it listens only on its network
// namespace's own socket.
// Throws with what Xvfb said when it does not start.
class Xvfb {
  public:
    explicit Xvfb(int width = 1280, int height = 800, int depth = 24);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", ready to be put into DISPLAY.
    const std::string& display() const { return display_; }

  private:
    TempDir log_dir_;
    std::string display_;
    pid_t pid_ = -1;
};

}  // namespace lintova::test
