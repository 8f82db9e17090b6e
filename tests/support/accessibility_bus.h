#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lintova::test {

// A D-Bus session bus of one test's own with the accessibility bus (AT-SPI) on it, as a
// desktop session gives screen readers: programs started with environment() expose their
// windows on it, and the test reads them there. Throws, with the error of the program that
// failed, when either bus cannot be started.
class AccessibilityBus {
  public:
    // `display`: the X display whose programs use the bus; the accessibility bus announces
    // itself on that display's root window too.
    explicit AccessibilityBus(const std::string& display);

    // The variables to set (or to remove) in a program that uses the bus.
    const ChildProcess::Environment& environment() const { return environment_; }

  private:
    // The buses' sockets, apart from those of every other test.
    TempDir runtime_;
    // The session bus starts the accessibility bus's launcher itself, so the launcher ends
    // with it, and takes the accessibility bus along.
    ChildProcess session_bus_;
    ChildProcess::Environment environment_;
};

}  // namespace lintova::test
