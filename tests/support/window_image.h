#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "tests/support/x_window.h"

namespace lintova::test {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Writes the image as a PNG, for people to look at what a test saw.
std::expected<void, std::string> write_png(const XImageRgb& image,
                                           const std::filesystem::path& png);

}  // namespace lintova::test
