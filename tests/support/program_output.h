#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace lintova::test {

// Everything `program` writes to its standard output until it exits, or a failure text that
// starts with `name` when it exits unsuccessfully or is still running after `limit`, with what
// it wrote until then.
std::expected<std::string, std::string> output_until_exit(ChildProcess& program,
                                                          const std::string& name,
                                                          std::chrono::milliseconds limit);

// Runs a program to its end, as output_until_exit tells it.
std::expected<std::string, std::string> run_to_end(
    const std::vector<std::string>& argv, std::chrono::milliseconds limit,
    const ChildProcess::Environment& environment = {});

}  // namespace lintova::test
