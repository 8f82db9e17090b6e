#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/value.h"
#include "tests/support/child_process.h"
#include "tests/support/support_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_image.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path screenshots = LINTOVA_SCREENSHOT_DIR;
constexpr Rgb allow_button_face{0xf4, 0x25, 0x34};
constexpr Rgb code_face{0xff, 0xf0, 0xf1};
// The remote ID's symbols and its hyphen; the service gives the remote ID as the code.
const std::string code_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789-";

// Waits for something that only shows from outside (the service's request log, the pixels
// of the window): neither the service nor the web view tells a test when it changes.
template <class Probe>
auto eventually(std::chrono::milliseconds limit, Probe probe) -> decltype(probe()) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (auto found = probe(); found || Clock::now() >= deadline) return found;
        std::this_thread::sleep_for(200ms);
    }
}

// OCR splits a line now and then ("GUNY -NGLU"), so texts are compared without blanks.
std::string without_blanks(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
    return text;
}

std::optional<ReceivedRequest> request_to(SupportService& service, const std::string& suffix) {
    for (auto& request : service.received()) {
        if (request.method == "POST" && request.path.ends_with(suffix)) return request;
    }
    return std::nullopt;
}

// The built agent in its real window under a private Xvfb, against the local service on
// https://localhost, in a network namespace of the test's own.
class SessionFlow : public testing::Test {
  protected:
    // Screenshots the window (kept as `name`.png) until `seen` accepts it, for 20 s at most.
    template <class Seen>
    bool window_until(const std::string& name, Seen seen) {
        return eventually(20s, [&] {
            last_image_ = x_.screenshot(*window_);
            last_png_ = screenshots / (name + ".png");
            return write_png(last_image_, last_png_).has_value() && seen();
        });
    }

    bool shows_any_of(const std::vector<std::string>& lines) {
        last_text_ = read_text(last_png_).value_or("");
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return without_blanks(last_text_).contains(without_blanks(line));
        });
    }

    bool shows_code(const std::string& code) {
        const auto face = find_block(last_image_, code_face, 300);
        if (!face) return false;
        const auto line = read_line(last_png_, *face, code_alphabet);
        last_text_ = line ? *line : line.error();
        return without_blanks(last_text_) == code;
    }

    SupportService service_{443};
    TempDir app_data_;
    Xvfb xvfb_;
    XClient x_{xvfb_.display()};
    ChildProcess agent_{{LINTOVA_EXECUTABLE},
                        {{"DISPLAY", xvfb_.display()}, {"APPDATA", app_data_.path().string()}}};
    std::optional<XWindowId> window_ = x_.wait_for_window("Lintova by Kestrin", 30s);
    XImageRgb last_image_;
    std::filesystem::path last_png_;
    std::string last_text_;
};

TEST_F(SessionFlow, CustomerAllowsTheTechniciansRequestInTheRealWindow) {
    ASSERT_TRUE(window_) << agent_.standard_error();

    const auto start = eventually(20s, [&] { return request_to(service_, "/v1/tessel/start"); });
    ASSERT_TRUE(start) << "the page did not register";
    const std::string code = json::Value::parse(start->body).at("code");
    ASSERT_TRUE(window_until("session-flow-1-registered", [&] { return shows_code(code); }))
        << code << " read as " << last_text_;

    service_.request_connection(code);
    ASSERT_TRUE(window_until("session-flow-2-consent", [&] {
        return shows_any_of({"Allow connection"});
    })) << last_text_;
    const auto button = find_block(last_image_, allow_button_face, 200);
    ASSERT_TRUE(button) << "no Allow connection button face in the window";
    x_.click(*window_, button->centre().x, button->centre().y);

    const auto answer =
        eventually(20s, [&] { return request_to(service_, "/v1/tessel/" + code + "/consent"); });
    ASSERT_TRUE(answer) << "the click sent no consent";
    EXPECT_EQ(json::Value::parse(answer->body).at("allow"), true);
    EXPECT_EQ(service_.state(code), "consent_granted");
    // Until the screen stream exists its start fails at once, so the approved line gives way
    // to the start failure within milliseconds; that line follows only a "consent_granted"
    // render, and both say the page took the approval.
    EXPECT_TRUE(window_until("session-flow-3-approved", [&] {
        return shows_any_of({"Connection approved", "Screen sharing could not start"});
    })) << last_text_;
    EXPECT_EQ(last_text_.find("Allow connection"), std::string::npos) << last_text_;
}

}  // namespace
}  // namespace lintova::test
