#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lintova::test {

// One Chromium process with a fresh, empty profile. Its flags keep it from reaching anything
// but what the test points it at; `args` follow them (a URL, --dump-dom, ...).
class Chromium {
  public:
    explicit Chromium(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment = {});

    ChildProcess& process() { return process_; }

  private:
    // Declared first so that the profile outlives the process that uses it.
    TempDir profile_;
    ChildProcess process_;
};

// Loads `url`, lets `virtual_time` pass on the page's clock as fast as the page allows, and
// gives the serialized DOM.
std::expected<std::string, std::string> dump_dom(const std::string& url,
                                                 std::chrono::milliseconds virtual_time);

}  // namespace lintova::test
