#include "platform/h264/encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/h264_decoder.h"

namespace lintova::h264 {
namespace {

struct Picture {
    std::size_t width, height;
    std::vector<std::uint8_t> y, u, v;
    I420Planes planes() const { return {y, u, v, width, height}; }
};

Picture solid(std::size_t width, std::size_t height, std::uint8_t y, std::uint8_t u,
              std::uint8_t v) {
    return {width, height, std::vector<std::uint8_t>(width * height, y),
            std::vector<std::uint8_t>(width * height / 4, u),
            std::vector<std::uint8_t>(width * height / 4, v)};
}

void expect_near_everywhere(const std::vector<std::uint8_t>& plane, int expected) {
    for (auto value : plane) ASSERT_LE(std::abs(int(value) - expected), 6) << int(value);
}

TEST(EncoderTest, FramesDecodeToPicturesOfTheirSizeAndColour) {
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    test::H264Decoder decoder;
    std::vector<test::DecodedPicture> decoded;
    const Picture red = solid(320, 240, 81, 90, 239), white = solid(320, 240, 235, 128, 128);
    for (const Picture* picture : {&red, &red, &white, &white, &white}) {
        auto bytes = encoder->encode(picture->planes());
        ASSERT_TRUE(bytes) << bytes.error().text;
        if (!bytes->empty()) {
            ASSERT_TRUE(decoder.decode(*bytes, decoded));
        }
    }
    ASSERT_GE(decoded.size(), 1u);
    EXPECT_TRUE(encoder->initialised());
    for (const auto& picture : decoded) {
        EXPECT_EQ(picture.width, 320u);
        EXPECT_EQ(picture.height, 240u);
    }
    expect_near_everywhere(decoded.front().y, 81);
    expect_near_everywhere(decoded.front().u, 90);
    expect_near_everywhere(decoded.front().v, 239);
}

TEST(EncoderTest, FirstFrameStartsWithParameterSetsAndAnIdrFrame) {
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    auto bytes = encoder->encode(solid(64, 48, 100, 120, 140).planes());
    ASSERT_TRUE(bytes);
    std::vector<int> types;
    for (std::size_t i = 0; i + 4 < bytes->size(); ++i)
        if ((*bytes)[i] == 0 && (*bytes)[i + 1] == 0 && (*bytes)[i + 2] == 1)
            types.push_back((*bytes)[i + 3] & 0x1F);
    EXPECT_EQ(types, (std::vector<int>{7, 8, 5}));
}

TEST(EncoderTest, SizeLimitFailsEveryFrameWithItsText) {
    struct Size {
        std::size_t width, height;
        bool fits;
    };
    for (const Size size : {Size{5120, 1440, false}, Size{3842, 16, false}, Size{2162, 2162, false},
                            Size{3840, 2160, true}, Size{2160, 3840, true}}) {
        auto encoder = Encoder::create();
        ASSERT_TRUE(encoder);
        const Picture picture = solid(size.width, size.height, 16, 128, 128);
        for (int attempt = 0; attempt < (size.fits ? 1 : 2); ++attempt) {
            auto bytes = encoder->encode(picture.planes());
            EXPECT_EQ(bool(bytes), size.fits) << size.width << "x" << size.height;
            if (bytes) continue;
            EXPECT_EQ(bytes.error().kind, EncodeErrorKind::size_limit);
            EXPECT_EQ(bytes.error().text,
                      "Encoder max resolution 3840x2160 horizontal or 2160x3840 vertical");
            EXPECT_FALSE(encoder->initialised());
        }
    }
}

}  // namespace
}  // namespace lintova::h264
