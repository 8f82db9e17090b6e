/*
 * Runs the desktop capture path against a virtual X server of 320 by 200 pixels. The fixture
 * starts the server, connects a painting client, and points DISPLAY at the server before any
 * capturer is opened, so primary_display and open_capturer find that screen. Tests paint known
 * colours and compare the captured pixels. They also check that an unchanged screen reports
 * WouldBlock until a change arrives.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/desktop_capture.h"
#include "tests/support/open_primary_capturer.h"
#include "tests/support/x_client.h"
#include "tests/support/xvfb.h"

namespace lintova::capture {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

class XScreenCapture : public testing::Test {
  protected:
    // Members are built in declaration order, so the server is running before painter_ connects to
    // it. DISPLAY is set afterwards, in the body, and affects only the capture calls the tests
    // make.
    XScreenCapture() : xvfb_(kWidth, kHeight), painter_(xvfb_.display()) {
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
    }

    DesktopCapturer open() { return test::open_primary_capturer(); }

    static std::uint32_t pixel_at(const CaptureFrame& frame, std::int64_t height, int x, int y) {
        // The row pitch is derived from the buffer length rather than assumed to be width × 4; for
        // example, 256000 bytes over 200 rows gives 1280.
        const std::size_t pitch = frame.length / static_cast<std::size_t>(height);
        const std::uint8_t* pixel = frame.data + y * pitch + x * 4;
        return pixel[2] << 16 | pixel[1] << 8 | pixel[0];  // blue, green, red in memory
    }

    test::Xvfb xvfb_;
    test::XClient painter_;
};

TEST_F(XScreenCapture, OutputZeroOfAdapterZeroIsTheWholeScreen) {
    auto display = primary_display();
    ASSERT_TRUE(display.has_value());
    const auto& area = display->description.DesktopCoordinates;
    EXPECT_EQ(area.right - area.left, kWidth);
    EXPECT_EQ(area.bottom - area.top, kHeight);
    auto capturer = open_capturer(std::move(*display));
    ASSERT_TRUE(capturer.has_value());
    EXPECT_EQ(capturer->width, kWidth);
    EXPECT_EQ(capturer->height, kHeight);
}

TEST_F(XScreenCapture, FrameHoldsTheScreensPixels) {
    DesktopCapturer capturer = open();
    painter_.fill_screen(0x336699);
    painter_.fill_rectangle(10, 20, 30, 40, 0xff8000);
    auto frame = next_frame(capturer);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->length, std::size_t{kWidth} * 4 * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            // The inside test spans x 10..39 and y 20..59, so fill_rectangle(10, 20, 30, 40, ...)
            // takes x, y, width and height.
            ASSERT_EQ(pixel_at(*frame, capturer.height, x, y), inside ? 0xff8000u : 0x336699u)
                << "at " << x << "," << y;
        }
    }
}

TEST_F(XScreenCapture, UnchangedScreenWouldBlockAndAChangeGivesANewFrame) {
    DesktopCapturer capturer = open();
    // A capturer with nothing painted since it opened returns WouldBlock rather than a first
    // frame.
    auto unchanged = next_frame(capturer);
    ASSERT_FALSE(unchanged.has_value());
    EXPECT_EQ(unchanged.error(), CaptureErrorKind::WouldBlock);

    painter_.fill_rectangle(0, 0, 5, 5, 0x00ff00);
    auto changed = next_frame(capturer);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(pixel_at(*changed, capturer.height, 2, 2), 0x00ff00u);
    // Once the change has been delivered, another call with no new paint reports WouldBlock again.
    EXPECT_EQ(next_frame(capturer).error(), CaptureErrorKind::WouldBlock);

    painter_.fill_rectangle(0, 0, 5, 5, 0x0000ff);
    auto again = next_frame(capturer);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(pixel_at(*again, capturer.height, 2, 2), 0x0000ffu);
}

TEST(XScreenWithoutDisplay, HasNoAdapter) {
    // This test does not use the fixture, so with DISPLAY unset there is no server to find and
    // primary_display reports NotFound.
    unsetenv("DISPLAY");
    auto display = primary_display();
    ASSERT_FALSE(display.has_value());
    EXPECT_EQ(display.error(), CaptureErrorKind::NotFound);
}

}  // namespace
}  // namespace lintova::capture
