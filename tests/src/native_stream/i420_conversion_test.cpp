/*
 * Checks BGRA-to-I420 conversion. Each test in the parameterised suite runs once per row-pair
 * kernel, scalar and AVX2, through detail::bgra_to_i420_with. It compares the output planes with
 * fixed YUV values or with reference, a float version of the same formulas. The public
 * bgra_to_i420 is tested separately for its size checks and plane sizes. Pixels are four bytes in
 * B, G, R, A order with rows pitch bytes apart, and the compared bytes are the Y plane followed by
 * the quarter-size U and V planes.
 */
#include "src/native_stream/i420_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "src/native_stream/i420_kernels.h"

namespace lintova::native_stream {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Names one kernel for the suite; PrintTo makes gtest print that name instead of the struct's raw
// bytes.
struct Kernel {
    std::string name;
    detail::RowPairKernel run;
    friend void PrintTo(const Kernel& k, std::ostream* os) { *os << k.name; }
};

class ConversionKernelTest : public testing::TestWithParam<Kernel> {
  protected:
    // Skips the AVX2 instantiation on processors without AVX2, so its kernel is never called
    // there; the scalar instantiation always runs.
    void SetUp() override {
        if (GetParam().run == detail::convert_row_pair_avx2 && !detail::avx2_available())
            GTEST_SKIP() << "this processor has no AVX2";
    }
    // Converts with the parameter's kernel. On failure it records a non-fatal expectation and
    // returns an empty picture, so the calling test still reports its own mismatches.
    I420Picture convert(const Bytes& bytes, std::size_t pitch, std::size_t width,
                        std::size_t height) {
        auto picture = detail::bgra_to_i420_with(GetParam().run, {bytes, pitch}, width, height);
        EXPECT_TRUE(picture);
        return picture ? std::move(*picture) : I420Picture{};
    }
    // Copies every plane of the picture into one byte vector, the form reference returns, so a
    // whole picture compares with one EXPECT_EQ.
    Bytes convert_to_bytes(const Bytes& bytes, std::size_t pitch, std::size_t width,
                           std::size_t height) {
        const auto picture = convert(bytes, pitch, width, height);
        return {picture.all().begin(), picture.all().end()};
    }
};

// Builds a tightly packed image of one opaque colour, each pixel stored as B, G, R, 0xFF, so its
// pitch is 4 * width.
Bytes solid(std::size_t width, std::size_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bytes bytes;
    for (std::size_t i = 0; i < width * height; ++i) bytes.insert(bytes.end(), {b, g, r, 0xFF});
    return bytes;
}

// The formulas as single-precision arithmetic, where every intermediate is exact.
Bytes reference(const Bytes& bytes, std::size_t pitch, std::size_t width, std::size_t height) {
    // Reads channel c of pixel (x, y): 0 is blue, 1 green, 2 red and 3 alpha.
    auto channel = [&](std::size_t x, std::size_t y, int c) {
        return static_cast<float>(bytes[y * pitch + 4 * x + c]);
    };
    // Clamps to 0..255, then truncates toward zero in the cast, so 81.74 becomes 81.
    auto clamp_byte = [](float value) {
        return static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, value)));
    };
    Bytes picture;
    // Y plane: one value per pixel from R, G and B weighted 66, 129 and 25 over 256, plus 16.
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            picture.push_back(clamp_byte(66.0f / 256 * channel(x, y, 2) +
                                         129.0f / 256 * channel(x, y, 1) +
                                         25.0f / 256 * channel(x, y, 0) + 16));
    Bytes u, v;
    // U and V: one value per 2x2 block, taken from the mean of its four pixels in each channel;
    // height / 2 and width / 2 rely on the callers passing even sizes.
    for (std::size_t j = 0; j < height / 2; ++j) {
        for (std::size_t i = 0; i < width / 2; ++i) {
            float average[3] = {};
            for (int c = 0; c < 3; ++c)
                average[c] = (channel(2 * i, 2 * j, c) + channel(2 * i + 1, 2 * j, c) +
                              channel(2 * i, 2 * j + 1, c) + channel(2 * i + 1, 2 * j + 1, c)) /
                             4;
            const float b = average[0], g = average[1], r = average[2];
            u.push_back(clamp_byte(-38.0f / 256 * r - 74.0f / 256 * g + 112.0f / 256 * b + 128));
            v.push_back(clamp_byte(112.0f / 256 * r - 94.0f / 256 * g - 18.0f / 256 * b + 128));
        }
    }
    // Y, then all of U, then all of V: the order in which the picture's all() bytes must come to
    // compare equal.
    picture.insert(picture.end(), u.begin(), u.end());
    picture.insert(picture.end(), v.begin(), v.end());
    return picture;
}

// Traced through the formulas: black gives 16, 128, 128. White gives 220/256 * 255 + 16 = 235.1,
// so 235, and since the chroma weights sum to zero, 128 for U and V. Red gives Y 66/256 * 255 + 16
// = 81.7, U 128 - 37.9 = 90.1 and V 128 + 111.6 = 239.6, truncated to 81, 90 and 239.
TEST_P(ConversionKernelTest, SolidColoursGiveTheirYuvValues) {
    struct Colour {
        std::uint8_t r, g, b, y, u, v;
    };
    for (const Colour c : {Colour{0, 0, 0, 16, 128, 128}, Colour{255, 255, 255, 235, 128, 128},
                           Colour{255, 0, 0, 81, 90, 239}}) {
        const std::size_t width = 40, height = 4;
        // The image is 40 pixels wide and 4 rows high, and every value in every plane must match,
        // not just the first.
        const auto picture = convert(solid(width, height, c.r, c.g, c.b), 4 * width, width, height);
        for (auto value : picture.y()) ASSERT_EQ(value, c.y);
        for (auto value : picture.u()) ASSERT_EQ(value, c.u);
        for (auto value : picture.v()) ASSERT_EQ(value, c.v);
    }
}

// Widths around the vector step, padded rows and an odd source size cropped to even.
TEST_P(ConversionKernelTest, RandomImagesMatchThePlainReference) {
    // The fixed seed makes each run draw the same random images.
    std::mt19937 random(7);
    struct Shape {
        std::size_t source_width, source_height, pitch_padding;
    };
    for (const Shape shape :
         {Shape{2, 2, 0}, Shape{16, 2, 0}, Shape{30, 4, 8}, Shape{32, 2, 0}, Shape{35, 7, 4},
          Shape{62, 4, 0}, Shape{64, 6, 0}, Shape{130, 10, 64}, Shape{1282, 4, 12}}) {
        // The padding bytes at each row end are random too, so a kernel that read into them would
        // change the output.
        const std::size_t pitch = 4 * shape.source_width + shape.pitch_padding;
        Bytes bytes(pitch * shape.source_height);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        // Odd sizes are cropped to the even value below, so 35x7 is converted as 34x6 from a
        // source whose rows still hold 35 pixels.
        const std::size_t width = shape.source_width & ~std::size_t{1};
        const std::size_t height = shape.source_height & ~std::size_t{1};
        EXPECT_EQ(convert_to_bytes(bytes, pitch, width, height),
                  reference(bytes, pitch, width, height))
            << shape.source_width << "x" << shape.source_height;
    }
}

TEST_P(ConversionKernelTest, ExtremeChannelValuesMatchTheReference) {
    // Blocks of one colour each, every channel (alpha too) full or empty: such blocks give the
    // largest weighted sums, the ones the vector path must hold without overflow.
    const std::size_t width = 64, height = 2;
    Bytes bytes;
    for (std::size_t i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c) bytes.push_back((((i % width / 2) >> c) & 1) ? 255 : 0);
    EXPECT_EQ(convert_to_bytes(bytes, 4 * width, width, height),
              reference(bytes, 4 * width, width, height));
}

// The name generator makes each test appear with a /scalar or /avx2 suffix.
INSTANTIATE_TEST_SUITE_P(Kernels, ConversionKernelTest,
                         testing::Values(Kernel{"scalar", detail::convert_row_pair_plain},
                                         Kernel{"avx2", detail::convert_row_pair_avx2}),
                         [](const auto& info) { return info.param.name; });

// The 64 bytes hold four rows of four pixels at pitch 16. An odd width or height gives odd_size.
// Pitch 12 is shorter than a 16-byte row, and pitch 20 needs 3 * 20 + 16 = 76 bytes, so both give
// image_too_small.
TEST(ConversionTest, RejectsOddSizesAndImagesTooSmallForTheirRows) {
    const Bytes bytes(4 * 4 * 4);
    EXPECT_EQ(bgra_to_i420({bytes, 16}, 3, 4).error(), ConversionError::odd_size);
    EXPECT_EQ(bgra_to_i420({bytes, 16}, 4, 3).error(), ConversionError::odd_size);
    EXPECT_EQ(bgra_to_i420({bytes, 12}, 4, 4).error(), ConversionError::image_too_small);
    EXPECT_EQ(bgra_to_i420({bytes, 20}, 4, 4).error(), ConversionError::image_too_small);
    // The last row needs only its pixels, not a whole pitch: a buffer that ends right after
    // them is enough, one byte less is not.
    const Bytes last_row_unpadded(3 * 20 + 16);
    EXPECT_TRUE(bgra_to_i420({last_row_unpadded, 20}, 4, 4));
    EXPECT_EQ(bgra_to_i420({std::span(last_row_unpadded).first(3 * 20 + 15), 20}, 4, 4),
              std::unexpected(ConversionError::image_too_small));
}

TEST(ConversionTest, PlanesHaveTheirSizes) {
    // A 6x4 image gives a 24-byte Y plane and 3x2 = 6 bytes for each of U and V, 36 in all.
    const auto picture = bgra_to_i420({solid(6, 4, 1, 2, 3), 24}, 6, 4);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->all().size(), 36u);
    EXPECT_EQ(picture->y().size(), 24u);
    EXPECT_EQ(picture->u().size(), 6u);
    EXPECT_EQ(picture->v().size(), 6u);
}

}  // namespace
}  // namespace lintova::native_stream
