#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lintova::test {

// A program started by a test in a process group of its own, with its output kept in files.
// The whole group is killed when the object goes, so no helper process outlives a test.
class ChildProcess {
  public:
    // `environment` entries are set on top of the test's own environment.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until the program exits and gives its standard output; a failure text when it
    // exits unsuccessfully or is still running after `limit` (it is killed then).
    std::expected<std::string, std::string> wait(std::chrono::milliseconds limit);

    // What the program wrote to its standard error so far.
    std::string error_output() const;

    bool running() const { return pid_ > 0; }

  private:
    int kill_group();

    TempDir dir_;
    pid_t pid_ = -1;
    int exit_fd_ = -1;
};

// Runs a program to its end and gives its standard output, or a failure text.
std::expected<std::string, std::string> run_program(
    const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
    std::chrono::milliseconds limit);

std::string read_file(const std::filesystem::path& path);

}  // namespace lintova::test
