#include "platform/h264/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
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

std::vector<int> nal_types(const std::vector<std::uint8_t>& bytes) {
    std::vector<int> types;
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            types.push_back(bytes[i + 3] & 0x1F);
    return types;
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
    EXPECT_EQ(nal_types(*bytes), (std::vector<int>{7, 8, 5}));
}

TEST(EncoderTest, ForcedIdrFrameFollowsAPredictedOne) {
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    const Picture picture = solid(64, 48, 100, 120, 140);
    ASSERT_TRUE(encoder->encode(picture.planes()));
    auto predicted = encoder->encode(picture.planes());
    ASSERT_TRUE(predicted);
    const auto predicted_types = nal_types(*predicted);
    EXPECT_EQ(std::find(predicted_types.begin(), predicted_types.end(), 5), predicted_types.end());
    encoder->force_idr_frame();
    auto forced = encoder->encode(picture.planes());
    ASSERT_TRUE(forced);
    const auto types = nal_types(*forced);
    EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
}

// One encoder parameter: the value the stream asks for, and the value OpenH264 reports after
// initialisation, which differs only where OpenH264 itself adjusts the request.
struct Parameter {
    Parameter(const char* name, auto reported, double asked,
              std::optional<double> adjusted = std::nullopt)
        : name(name), reported(double(reported)), expected(adjusted.value_or(asked)) {}
    const char* name;
    double reported, expected;
};

TEST(EncoderTest, RunsWithTheStreamParameters) {
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    EXPECT_FALSE(encoder->settings());
    // Large enough that OpenH264 would keep a request for several slices.
    ASSERT_TRUE(encoder->encode(solid(320, 240, 100, 120, 140).planes()));
    const auto settings = encoder->settings();
    ASSERT_TRUE(settings);
    const EncoderSettings& s = *settings;
    // Adjusted by OpenH264 for these settings: both frame rates (1 at least), the QP range
    // (12 to 42), adaptive quantisation (off) and the thread count (one).
    for (const Parameter& p : std::initializer_list<Parameter>{
             {"iUsageType (camera real time)", s.usage_type, 0},
             {"iPicWidth", s.width, 320},
             {"iPicHeight", s.height, 240},
             {"iTargetBitrate", s.target_bitrate, 120000},
             {"iRCMode (quality)", s.rate_control_mode, 0},
             {"fMaxFrameRate", s.max_frame_rate, 0.0, 1.0},
             {"iTemporalLayerNum", s.temporal_layers, 1},
             {"iSpatialLayerNum", s.spatial_layers, 1},
             {"iVideoWidth", s.layer_width, 320},
             {"iVideoHeight", s.layer_height, 240},
             {"fFrameRate", s.layer_frame_rate, 0.0, 1.0},
             {"iSpatialBitrate", s.layer_bitrate, 120000},
             {"iMaxSpatialBitrate", s.layer_max_bitrate, 120000},
             {"uiSliceMode (single slice)", s.slice_mode, 0},
             {"uiSliceNum", s.slice_count, 1},
             {"iComplexityMode (medium)", s.complexity_mode, 1},
             {"uiIntraPeriod", s.intra_period, 0},
             {"eSpsPpsIdStrategy (constant)", s.sps_pps_id_strategy, 0},
             {"bEnableFrameSkip", s.frame_skip, 1},
             {"iMaxQp", s.max_qp, 51, 42},
             {"iMinQp", s.min_qp, 0, 12},
             {"bEnableLongTermReference", s.long_term_reference, 0},
             {"iLtrMarkPeriod", s.ltr_mark_period, 30},
             {"iMultipleThreadIdc (0 is automatic)", s.thread_count, 0, 1},
             {"iLoopFilterDisableIdc (filter on)", s.loop_filter_disable, 0},
             {"bEnableDenoise", s.denoise, 0},
             {"bEnableBackgroundDetection", s.background_detection, 1},
             {"bEnableAdaptiveQuant", s.adaptive_quant, 1, 0},
             {"bEnableSceneChangeDetect", s.scene_change_detect, 1},
         })
        EXPECT_EQ(p.reported, p.expected) << p.name;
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
