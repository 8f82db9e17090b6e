#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lintova::test {

// One headless Chromium process with a fresh, empty profile. Its flags keep it from reaching
// anything but what the test points it at; `args` follow them (a URL, --dump-dom, ...).
// The whole process group is killed when the object goes, so no renderer outlives a test.
class Chromium {
  public:
    explicit Chromium(const std::vector<std::string>& args);
    ~Chromium();
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    // Waits until the process exits and gives its standard output; a failure text when it
    // exits unsuccessfully or is still running after `limit` (it is killed then).
    std::expected<std::string, std::string> wait(std::chrono::milliseconds limit);

    pid_t pid() const { return pid_; }

  private:
    int kill_group();

    TempDir dir_;
    pid_t pid_ = -1;
    int exit_fd_ = -1;
};

// Loads `url`, lets `virtual_time` pass on the page's clock as fast as the page allows, and
// gives the serialized DOM.
std::expected<std::string, std::string> dump_dom(const std::string& url,
                                                 std::chrono::milliseconds virtual_time);

}  // namespace lintova::test
