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

// A rectangle of pixels, right and bottom exclusive.
struct XRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    XPoint centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

// Writes the image as a PNG (for CI artifacts and for reading its text).
std::expected<void, std::string> write_png(const XImageRgb& image,
                                           const std::filesystem::path& png);

// The text that OCR reads in a PNG, lines as it finds them.
std::expected<std::string, std::string> read_text(const std::filesystem::path& png);

// The one line of text that OCR reads in `area` of a PNG when it may only take characters of
// `alphabet`: far surer than read_text for codes, whose letters and digits look alike.
std::expected<std::string, std::string> read_line(const std::filesystem::path& png, XRect area,
                                                  const std::string& alphabet);

// The first block of `colour` (a button's face, say): from the first row in which it runs at
// least `min_width` pixels wide, down as far as both ends of that run keep the colour; or
// nothing when no row has such a run.
std::optional<XRect> find_block(const XImageRgb& image, Rgb colour, int min_width);

}  // namespace lintova::test
