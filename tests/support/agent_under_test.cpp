#include "tests/support/agent_under_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/json/value.h"
#include "tests/support/clean_exit.h"
#include "tests/support/eventually.h"
#include "tests/support/window_image.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds on what the window shows: generous, for a machine busy with other work.
constexpr auto look_limit = 60s;
constexpr auto answer_limit = 60s;
constexpr const char* window_title = "Lintova by Kestrin";

ChildProcess::Environment agent_environment(const std::string& display,
                                            const std::filesystem::path& app_data,
                                            const AccessibilityBus& accessibility) {
    auto environment = accessibility.environment();
    environment["DISPLAY"] = display;
    environment["APPDATA"] = app_data.string();
    // The agent's commands run HTTPS on the window's thread, and curl reads the CA bundle for
    // each request: unwinding each of those allocations in full leaves the window no time to
    // answer. Without full stacks the libraries' lasting allocations cannot be told from a
    // leak, so the agent's leak check is left to the window tests that keep them
    // (tests/src/main); AddressSanitizer's and UBSan's reports still end the agent here.
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
        environment["ASAN_OPTIONS"] =
            std::string(options) + ":fast_unwind_on_malloc=1:detect_leaks=0";
    }
    return environment;
}

}  // namespace

AgentUnderTest::AgentUnderTest(const std::filesystem::path& executable,
                               std::filesystem::path screenshots, AgentScreen screen)
    : screenshots_(std::move(screenshots)),
      xvfb_(screen.width, screen.height),
      accessibility_(xvfb_.display()),
      x_(xvfb_.display()),
      agent_({executable.string()},
             agent_environment(xvfb_.display(), app_data_.path(), accessibility_)),
      tree_(executable.filename().string(), accessibility_),
      window_(x_.wait_for_window(window_title, look_limit)) {}

std::string AgentUnderTest::why_no_window() {
    return "no window \"" + std::string(window_title) + "\" within a minute; the agent said:\n" +
           agent_.standard_error();
}

std::optional<ReceivedRequest> AgentUnderTest::wait_for_post(const std::string& suffix,
                                                             std::chrono::milliseconds limit) {
    return eventually(limit, [&]() -> std::optional<ReceivedRequest> {
        for (auto& request : service_.received()) {
            if (request.method == "POST" && request.path.ends_with(suffix)) return request;
        }
        return std::nullopt;
    });
}

std::size_t AgentUnderTest::posts_ending(const std::string& suffix) {
    const auto requests = service_.received();
    return std::ranges::count_if(requests, [&](const ReceivedRequest& request) {
        return request.method == "POST" && request.path.ends_with(suffix);
    });
}

std::expected<std::string, std::string> AgentUnderTest::registered_code() {
    const auto start = wait_for_post("/v1/tessel/start");
    if (!start) {
        return std::unexpected("the page did not register within a minute; the agent said:\n" +
                               agent_.standard_error());
    }
    return json::Value::parse(start->body).at("code").get<std::string>();
}

std::expected<void, std::string> AgentUnderTest::window_until(const std::string& name,
                                                              const std::function<bool()>& seen) {
    std::string failure;
    const bool shown = eventually(look_limit, [&] {
        const auto look = tree_.look();
        if (!look) {
            failure = look.error();
            return true;
        }
        last_look_ = *look;
        // Taken after the look, so that it shows at least what the look found.
        const auto written = write_png(x_.screenshot(*window_), screenshots_ / (name + ".png"));
        if (!written) failure = written.error();
        return !written || seen();
    });
    if (!failure.empty()) return std::unexpected(failure);
    if (!shown)
        return std::unexpected("not seen within a minute; the window showed:\n" + last_text());
    return {};
}

bool AgentUnderTest::shows_code(const std::string& code) const {
    return std::ranges::any_of(last_look_.nodes, [&](const AccessibleNode& node) {
        return node.role == "section" && node.text == code;
    });
}

bool AgentUnderTest::shows_any_of(const std::vector<std::string>& lines) const {
    return std::ranges::any_of(last_look_.nodes, [&](const AccessibleNode& node) {
        return std::ranges::any_of(
            lines, [&](const std::string& line) { return node.text.contains(line); });
    });
}

bool AgentUnderTest::shows(const std::string& role, const std::string& name) const {
    return last_look_.has(role, name);
}

std::expected<void, std::string> AgentUnderTest::answer_consent(
    const std::string& button, const std::string& screenshot_name) {
    const auto answers_before = posts_ending("/consent");
    const auto shown = window_until(screenshot_name, [&] { return shows("push button", button); });
    if (!shown) return std::unexpected("no " + button + " button: " + shown.error());
    // Pressed again only while the tree says the press did not reach the button (not there
    // yet, not showing, visible and enabled, or refused): a delivered press is the customer's
    // one answer.
    const auto deadline = Clock::now() + answer_limit;
    for (;;) {
        const auto pressed = tree_.press("push button", button);
        if (!pressed) return std::unexpected(pressed.error());
        if (pressed->delivered) break;
        if (Clock::now() >= deadline) {
            return std::unexpected("no press reached " + button +
                                   " within a minute: " + pressed->undelivered);
        }
        std::this_thread::sleep_for(200ms);
    }
    if (!eventually(answer_limit, [&] { return posts_ending("/consent") > answers_before; })) {
        return std::unexpected("the press on " + button +
                               " sent no consent answer within a minute; the agent said:\n" +
                               agent_.standard_error());
    }
    if (const auto answers = posts_ending("/consent") - answers_before; answers != 1) {
        return std::unexpected("one press on " + button + " sent " + std::to_string(answers) +
                               " consent answers");
    }
    return {};
}

std::expected<void, std::string> AgentUnderTest::close_window() {
    if (!window_) {
        return std::unexpected(why_no_window());
    }
    x_.request_close(*window_);
    return clean_exit(agent_, "the agent", look_limit);
}

void AgentUnderTest::hold_status_line() {
    service_.set_fault({.status = 503, .path_contains = "/status"});
}

void end_as_a_customer_does(AgentUnderTest& agent) {
    if (!agent.window()) return;
    const auto closed = agent.close_window();
    EXPECT_TRUE(closed) << closed.error();
}

}  // namespace lintova::test
