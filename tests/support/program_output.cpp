/*
 * Collects a child's standard output line by line until it exits, then checks its exit code.
 * Reading and waiting share one deadline. Timeouts and nonzero exits become failure texts prefixed
 * with the caller's name and carry the child's standard error. run_to_end starts the child itself
 * and names it after argv's first element.
 */
#include "tests/support/program_output.h"

#include <algorithm>

namespace lintova::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps to zero, so once the deadline has passed, later reads and the wait get no time rather
// than a negative one.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

std::expected<std::string, std::string> output_until_exit(ChildProcess& program,
                                                          const std::string& name,
                                                          std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string text;
    while (const auto line = program.read_line(left_until(deadline))) text += *line + "\n";
    // The wait only gets what the reads left over. With a 10 s limit and 7 s of reading, the wait
    // gets 3 s.
    const auto exit_code = program.wait(left_until(deadline));
    if (!exit_code) {
        return std::unexpected(name + " still ran after " + std::to_string(limit.count()) +
                               " ms, having written:\n" + text + "and on standard error:\n" +
                               program.standard_error());
    }
    if (*exit_code != 0) {
        return std::unexpected(name + " exited with " + std::to_string(*exit_code) + ": " +
                               program.standard_error());
    }
    return text;
}

std::expected<std::string, std::string> run_to_end(const std::vector<std::string>& argv,
                                                   std::chrono::milliseconds limit,
                                                   const ChildProcess::Environment& environment) {
    ChildProcess program(argv, environment);
    return output_until_exit(program, argv.front(), limit);
}

}  // namespace lintova::test
