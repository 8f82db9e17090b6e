/*
 * Converts a BGRA image to an I420 picture two rows at a time. bgra_to_i420_with checks the size,
 * allocates all three planes in one buffer and hands each row pair with its output rows to a
 * RowPairKernel. bgra_to_i420 picks the AVX2 kernel when the processor has it and the scalar one
 * otherwise.
 */
#include "src/native_stream/i420_conversion.h"

#include "src/native_stream/i420_kernels.h"

namespace lintova::native_stream {
namespace detail {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixel_at(const std::uint8_t* row, std::size_t x) {
    const std::uint8_t* p = row + 4 * x;
    // Bytes are stored B, G, R, then alpha, which is ignored.
    return {p[2], p[1], p[0]};
}

std::uint8_t luma(Rgb c) {
    // The 4096 is the offset 16 << 8: black gives 16, and white gives (220 x 255 + 4096) >> 8 =
    // 235.
    return static_cast<std::uint8_t>((66 * c.r + 129 * c.g + 25 * c.b + 4096) >> 8);
}

}  // namespace

void convert_row_pair_scalar(const RowPair& rows, std::size_t begin, std::size_t end) {
    for (std::size_t x = begin; x < end; x += 2) {
        const Rgb block[4] = {pixel_at(rows.top, x), pixel_at(rows.top, x + 1),
                              pixel_at(rows.bottom, x), pixel_at(rows.bottom, x + 1)};
        rows.y_top[x] = luma(block[0]);
        rows.y_top[x + 1] = luma(block[1]);
        rows.y_bottom[x] = luma(block[2]);
        rows.y_bottom[x + 1] = luma(block[3]);
        Rgb sum{0, 0, 0};
        for (const Rgb& c : block) sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        // Each chroma sample comes from the sum of a 2x2 block, so the divisor is 4 x 256 = 1024
        // and 131072 is 128 << 10. A grey block gives exactly 128, and every result stays within
        // 16..239, so the cast never wraps.
        rows.u[x / 2] =
            static_cast<std::uint8_t>((-38 * sum.r - 74 * sum.g + 112 * sum.b + 131072) >> 10);
        rows.v[x / 2] =
            static_cast<std::uint8_t>((112 * sum.r - 94 * sum.g - 18 * sum.b + 131072) >> 10);
    }
}

// Wraps the scalar kernel in the RowPairKernel signature.
void convert_row_pair_plain(const RowPair& rows, std::size_t width) {
    convert_row_pair_scalar(rows, 0, width);
}

std::expected<I420Picture, ConversionError> bgra_to_i420_with(RowPairKernel kernel, BgraImage image,
                                                              std::size_t width,
                                                              std::size_t height) {
    if (width % 2 != 0 || height % 2 != 0) return std::unexpected(ConversionError::odd_size);
    // The last row is read only up to its width x 4 bytes, whatever the pitch.
    if (height > 0 &&
        (image.pitch < 4 * width || image.bytes.size() < image.pitch * (height - 1) + 4 * width))
        return std::unexpected(ConversionError::image_too_small);
    // For 4 x 2 pixels this is 8 luma bytes, then 2 U and 2 V bytes, 12 in all.
    I420Picture picture{width, height, std::vector<std::uint8_t>(width * height * 3 / 2)};
    std::uint8_t* y = picture.bytes.data();
    std::uint8_t* u = y + width * height;
    std::uint8_t* v = u + width * height / 4;
    for (std::size_t row = 0; row < height; row += 2) {
        const std::uint8_t* top = image.bytes.data() + row * image.pitch;
        kernel({top, top + image.pitch, y + row * width, y + (row + 1) * width,
                u + row / 2 * width / 2, v + row / 2 * width / 2},
               width);
    }
    return picture;
}

}  // namespace detail

std::expected<I420Picture, ConversionError> bgra_to_i420(BgraImage image, std::size_t width,
                                                         std::size_t height) {
    // Initialised on the first call only, so the processor is queried once.
    static const detail::RowPairKernel kernel =
        detail::avx2_available() ? detail::convert_row_pair_avx2 : detail::convert_row_pair_plain;
    return detail::bgra_to_i420_with(kernel, image, width, height);
}

}  // namespace lintova::native_stream
