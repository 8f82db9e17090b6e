#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/x_window.h"

namespace lintova::test {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct XPoint {
    int x = 0;
    int y = 0;
};

// Writes the image as a PNG (for CI artifacts and for reading its text).
std::expected<void, std::string> write_png(const XImageRgb& image,
                                           const std::filesystem::path& png);

// The text that OCR reads in a PNG, lines as it finds them.
std::expected<std::string, std::string> read_text(const std::filesystem::path& png);

// The centre of the first block of `colour` whose rows run at least `min_width` pixels wide
// (a button's face, say), or nothing when no row has such a run.
std::optional<XPoint> find_block(const XImageRgb& image, Rgb colour, int min_width);

}  // namespace lintova::test
