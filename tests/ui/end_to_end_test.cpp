#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/agent_under_test.h"
#include "tests/support/technician_browser.h"
#include "tests/support/x_desktop.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

// Odd on both sides: the stream's picture is the screen rounded down to even sizes.
constexpr AgentScreen odd_screen{1023, 767};
constexpr std::uint32_t desktop_colour = 0x2f7fbf;
constexpr Rgb desktop_rgb{0x2f, 0x7f, 0xbf};
// Conversion to I420, H.264 and the browser's conversion back each round a little.
constexpr int colour_tolerance = 16;

bool close_to(Rgb seen, Rgb expected) {
    return std::abs(seen.red - expected.red) <= colour_tolerance &&
           std::abs(seen.green - expected.green) <= colour_tolerance &&
           std::abs(seen.blue - expected.blue) <= colour_tolerance;
}

std::string describe(const TechnicianReport& report) {
    std::string text = "\"" + report.status + "\", " + std::to_string(report.frames_decoded) +
                       " frames of " + std::to_string(report.width) + "x" +
                       std::to_string(report.height);
    if (report.pixel) {
        text += ", pixel " + std::to_string(report.pixel->red) + "," +
                std::to_string(report.pixel->green) + "," + std::to_string(report.pixel->blue);
    }
    return text;
}

// The built agent, the local service, a consent click in the real window and headless
// Chromium as the technician, all inside the test's own network namespace.
class EndToEnd : public testing::Test {
  protected:
    void TearDown() override { end_as_a_customer_does(agent_); }

    AgentUnderTest agent_{LINTOVA_EXECUTABLE, LINTOVA_SCREENSHOT_DIR, odd_screen};
};

TEST_F(EndToEnd, TechnicianSeesTheDesktopThatDoesNotChangeAfterTheAnswer) {
    ASSERT_TRUE(agent_.window()) << agent_.why_no_window();
    // Painted once, before the stream exists: only a key frame sent on the technician's
    // request can bring this picture to a decoder that joins late.
    XDesktop desktop(agent_.display());
    desktop.fill_screen(desktop_colour);

    const auto code = agent_.registered_code();
    ASSERT_TRUE(code) << code.error();
    TechnicianBrowser technician(*code);
    // A cold Chromium on a busy machine takes its time to load the page.
    ASSERT_TRUE(agent_.wait_for_post("/technician/" + *code + "/connect", 60s))
        << "the technician's page asked for no connection";
    const auto allowed = agent_.allow_connection("end-to-end-1-consent");
    ASSERT_TRUE(allowed) << allowed.error();
    ASSERT_TRUE(agent_.wait_for_post("/v1/tessel/" + *code + "/consent"));
    agent_.hold_status_line();

    const auto decoded = wait_for_decoded_frame(agent_.service(), *code);
    ASSERT_TRUE(decoded) << "no frame decoded within a minute: " << describe(decoded.error())
                         << "; the agent said:\n"
                         << agent_.process().standard_error();
    const TechnicianReport& last = *decoded;
    EXPECT_EQ(last.width, 1022) << describe(last);
    EXPECT_EQ(last.height, 766) << describe(last);
    EXPECT_TRUE(close_to(*last.pixel, desktop_rgb)) << describe(last);

    const auto active = agent_.window_until("end-to-end-2-active", [&] {
        return agent_.shows_any_of({"Secure support session is active"});
    });
    EXPECT_TRUE(active) << active.error();
}

}  // namespace
}  // namespace lintova::test
