#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace lintova::native_stream {

// A BGRA desktop image: rows of `pitch` bytes, four bytes per pixel.
struct BgraImage {
    std::span<const std::uint8_t> bytes;
    std::size_t pitch;
};

// Y plane (width x height), then U and V (width/2 x height/2 each).
struct I420Picture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> bytes;

    std::span<const std::uint8_t> y() const { return {bytes.data(), width * height}; }
    std::span<const std::uint8_t> u() const { return {y().end(), width * height / 4}; }
    std::span<const std::uint8_t> v() const { return {u().end(), width * height / 4}; }
};

enum class ConversionError {
    odd_size,        // width or height not even
    image_too_small  // the rows of width x height pixels do not fit in the image
};

// BT.601 limited range, with the integer formulas exactly (no rounding term). Reads the
// top-left width x height pixels of `image`.
std::expected<I420Picture, ConversionError> bgra_to_i420(BgraImage image, std::size_t width,
                                                         std::size_t height);

}  // namespace lintova::native_stream
