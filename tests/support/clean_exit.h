#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "tests/support/child_process.h"

namespace lintova::test {

// The first report of a sanitizer (AddressSanitizer, LeakSanitizer, UBSan, ThreadSanitizer)
// in a program's standard error, from its first line on; empty when there is none.
std::string sanitizer_report(const std::string& standard_error);

// Waits up to `limit` for `program` to end, as it should once asked to: fails with what it
// wrote on standard error unless it ended with exit code 0 and no sanitizer report.
std::expected<void, std::string> clean_exit(ChildProcess& program, const std::string& name,
                                            std::chrono::milliseconds limit);

}  // namespace lintova::test
