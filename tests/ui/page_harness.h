#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"

namespace lintova::test {

// What the stand-in bridge saw of one page run: every call with its arguments and the
// page-clock times of the call and of its answer, every text that the status, code and
// error elements took on, and how the page looked when the run ended.
struct PageRun {
    json::Value calls;
    json::Value changes;
    std::string status;
    std::string code;
    std::string error;
    bool consent_shown = false;

    std::vector<json::Value> calls_of(std::string_view name) const;
    std::vector<std::string> texts_of(std::string_view element) const;
};

// Runs the real ui/index.html and ui/app.js in headless Chromium with the stand-in bridge,
// after `scenario` (script text using `lintovaStub`) has set it up. The scripted run lasts
// `run_length` of the page's clock from when that clock turns virtual, and the record is
// taken as it stood then.
std::expected<PageRun, std::string> run_page(std::string_view scenario,
                                             std::chrono::milliseconds run_length);

}  // namespace lintova::test
