#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "capture/desktop_capture.h"

namespace lintova::test {

// The capturer of the primary display, as the capture thread opens it.
inline capture::DesktopCapturer open_primary_capturer() {
    auto display = capture::primary_display();
    EXPECT_TRUE(display.has_value());
    auto capturer = capture::open_capturer(std::move(*display));
    EXPECT_TRUE(capturer.has_value());
    return std::move(*capturer);
}

}  // namespace lintova::test
