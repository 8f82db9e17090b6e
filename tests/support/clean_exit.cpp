/*
 * Judges how a program ended, checking in order that it stopped within the limit, that it exited
 * with 0, and that it left no sanitizer report on standard error. Each failure message carries the
 * program's standard error, or just the report.
 */
#include "tests/support/clean_exit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lintova::test {

std::string sanitizer_report(const std::string& standard_error) {
    // How each report's first line reads.
    constexpr std::array<std::string_view, 4> openings = {
        "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
        "runtime error: ", "WARNING: ThreadSanitizer"};
    std::size_t first = std::string::npos;
    // npos is the largest size_t, so min keeps the earliest opening that was found.
    for (const auto opening : openings) first = std::min(first, standard_error.find(opening));
    if (first == std::string::npos) return {};
    // Backs up to the start of that line, so the report includes any text before the opening, such
    // as the source location before "runtime error: ".
    const std::size_t line = standard_error.rfind('\n', first);
    return standard_error.substr(line == std::string::npos ? 0 : line + 1);
}

std::expected<void, std::string> clean_exit(ChildProcess& program, const std::string& name,
                                            std::chrono::milliseconds limit) {
    const auto exit_code = program.wait(limit);
    // Read after wait, so it holds everything when the program has ended.
    const std::string said = program.standard_error();
    if (!exit_code) {
        return std::unexpected(name + " still ran " + std::to_string(limit.count()) +
                               " ms later; on standard error:\n" + said);
    }
    if (*exit_code != 0) {
        return std::unexpected(name + " exited with " + std::to_string(*exit_code) +
                               "; on standard error:\n" + said);
    }
    // An exit code of 0 does not pass when a report was printed.
    if (const auto report = sanitizer_report(said); !report.empty()) {
        return std::unexpected(name + " exited with 0 after a sanitizer report:\n" + report);
    }
    return {};
}

}  // namespace lintova::test
