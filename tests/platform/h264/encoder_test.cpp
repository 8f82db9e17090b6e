/*
 * Drives the H.264 encoder with solid I420 pictures and checks its output in three ways: by
 * decoding it, by scanning its NAL unit types, and by comparing the parameters it asks OpenH264
 * for against that library's defaults and the settings it reports once running. Picture holds the
 * three planes and builds an I420Planes from them for each encode call. Tests also cover forced
 * IDR frames and a size limit that fails a frame while leaving the encoder uninitialised.
 */
#include "platform/h264/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/h264/stream_parameters.h"
#include "tests/support/h264_decoder.h"

namespace lintova::h264 {
namespace {

// One luma plane of width × height bytes and two chroma planes of a quarter of that each, as 4:2:0
// sampling lays out.
struct Picture {
    std::size_t width, height;
    std::vector<std::uint8_t> y, u, v;
    I420Planes planes() const { return {y, u, v, width, height}; }
};

Picture solid(std::size_t width, std::size_t height, std::uint8_t y, std::uint8_t u,
              std::uint8_t v) {
    // For example, 64 × 48 gives 3072 luma bytes and 768 bytes in each chroma plane.
    return {width, height, std::vector<std::uint8_t>(width * height, y),
            std::vector<std::uint8_t>(width * height / 4, u),
            std::vector<std::uint8_t>(width * height / 4, v)};
}

void expect_near_everywhere(const std::vector<std::uint8_t>& plane, int expected) {
    // Allows a difference of up to 6 per sample, because lossy coding does not return exact
    // values. ASSERT returns at the first miss, so one bad plane logs one line.
    for (auto value : plane) ASSERT_LE(std::abs(int(value) - expected), 6) << int(value);
}

std::vector<int> nal_types(const std::vector<std::uint8_t>& bytes) {
    // Finds the three-byte start code 00 00 01 and keeps the low five bits of the next byte, the
    // NAL unit type. A four-byte start code 00 00 00 01 also matches, at its last three bytes. The
    // bound i + 3 < size keeps bytes[i + 3] inside the buffer.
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
    // Five frames in two colours. An encode may succeed with an empty buffer, and only non-empty
    // output is passed to the decoder.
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
    // The first decoded picture is compared with the values of the first, red, input frame.
    expect_near_everywhere(decoded.front().y, 81);
    expect_near_everywhere(decoded.front().u, 90);
    expect_near_everywhere(decoded.front().v, 239);
}

TEST(EncoderTest, FirstFrameStartsWithParameterSetsAndAnIdrFrame) {
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    auto bytes = encoder->encode(solid(64, 48, 100, 120, 140).planes());
    ASSERT_TRUE(bytes);
    // In H.264, NAL types 7, 8 and 5 are the sequence parameter set, the picture parameter set and
    // an IDR slice, in that order.
    EXPECT_EQ(nal_types(*bytes), (std::vector<int>{7, 8, 5}));
}

TEST(EncoderTest, ForcedIdrFrameFollowsAPredictedOne) {
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    const Picture picture = solid(64, 48, 100, 120, 140);
    ASSERT_TRUE(encoder->encode(picture.planes()));
    // The second frame of an unchanged picture must carry no type-5 slice, so the later check
    // shows that force_idr_frame caused one.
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

// The record the stream's encoder is initialised with for a 320 x 240 picture, next to
// OpenH264's defaults. Large enough that OpenH264 would keep a request for several slices.
struct AskedParameters {
    // Creates a separate OpenH264 encoder only to read its defaults and to get what
    // stream_parameters asks for at 320 × 240.
    AskedParameters() {
        ISVCEncoder* raw = nullptr;
        EXPECT_EQ(WelsCreateSVCEncoder(&raw), 0);
        const EncoderHandle encoder(raw);
        // defaults is zeroed before GetDefaultParams, so any field the library leaves untouched
        // compares as 0 rather than holding an indeterminate value.
        std::memset(&defaults, 0, sizeof defaults);
        encoder->GetDefaultParams(&defaults);
        asked = stream_parameters(*encoder, 320, 240);
    }
    SEncParamExt defaults, asked;
};

// One encoder parameter: the value the stream asks for, the value OpenH264 reports once it
// runs (none where OpenH264 adjusts the request for these settings), and the stream's value.
struct Parameter {
    // Both values are widened to double, so integer, float and enum fields can share one list.
    Parameter(const char* name, auto asked, auto reported, double expected)
        : name(name), asked(double(asked)), reported(double(reported)), expected(expected) {}
    // Chosen by passing std::nullopt; this leaves reported empty, so only the asked value is
    // checked.
    Parameter(const char* name, auto asked, std::nullopt_t, double expected)
        : name(name), asked(double(asked)), expected(expected) {}
    const char* name;
    double asked;
    std::optional<double> reported;
    double expected;
};

TEST(EncoderTest, RunsWithTheStreamParameters) {
    const AskedParameters parameters;
    const SEncParamExt& a = parameters.asked;
    const SSpatialLayerConfig& layer = a.sSpatialLayers[0];
    auto encoder = Encoder::create();
    ASSERT_TRUE(encoder);
    // Before any frame is encoded, settings() has no value. It gets one after the first successful
    // encode.
    EXPECT_FALSE(encoder->settings());
    ASSERT_TRUE(encoder->encode(solid(320, 240, 100, 120, 140).planes()));
    const auto settings = encoder->settings();
    ASSERT_TRUE(settings);
    const EncoderSettings& s = *settings;
    // OpenH264 raises both frame rates to 1 at least, narrows the QP range to 12..42 and turns
    // adaptive quantisation off; 0 threads, automatic, becomes one.
    for (const Parameter& p : std::initializer_list<Parameter>{
             {"iUsageType (camera real time)", a.iUsageType, s.usage_type, 0},
             {"iPicWidth", a.iPicWidth, s.width, 320},
             {"iPicHeight", a.iPicHeight, s.height, 240},
             {"iTargetBitrate", a.iTargetBitrate, s.target_bitrate, 120000},
             {"iRCMode (quality)", a.iRCMode, s.rate_control_mode, 0},
             {"fMaxFrameRate", a.fMaxFrameRate, std::nullopt, 0.0},
             {"iTemporalLayerNum", a.iTemporalLayerNum, s.temporal_layers, 1},
             {"iSpatialLayerNum", a.iSpatialLayerNum, s.spatial_layers, 1},
             {"iVideoWidth", layer.iVideoWidth, s.layer_width, 320},
             {"iVideoHeight", layer.iVideoHeight, s.layer_height, 240},
             {"fFrameRate", layer.fFrameRate, std::nullopt, 0.0},
             {"iSpatialBitrate", layer.iSpatialBitrate, s.layer_bitrate, 120000},
             {"iMaxSpatialBitrate", layer.iMaxSpatialBitrate, s.layer_max_bitrate, 120000},
             {"uiSliceMode (single slice)", layer.sSliceArgument.uiSliceMode, s.slice_mode, 0},
             {"uiSliceNum", layer.sSliceArgument.uiSliceNum, s.slice_count, 1},
             {"iComplexityMode (medium)", a.iComplexityMode, s.complexity_mode, 1},
             {"uiIntraPeriod", a.uiIntraPeriod, s.intra_period, 0},
             {"eSpsPpsIdStrategy (constant)", a.eSpsPpsIdStrategy, s.sps_pps_id_strategy, 0},
             {"bEnableFrameSkip", a.bEnableFrameSkip, s.frame_skip, 1},
             {"iMaxQp", a.iMaxQp, std::nullopt, 51},
             {"iMinQp", a.iMinQp, std::nullopt, 0},
             {"bEnableLongTermReference", a.bEnableLongTermReference, s.long_term_reference, 0},
             {"iLtrMarkPeriod", a.iLtrMarkPeriod, s.ltr_mark_period, 30},
             {"iMultipleThreadIdc (0 is automatic)", a.iMultipleThreadIdc, std::nullopt, 0},
             {"iLoopFilterDisableIdc (filter on)", a.iLoopFilterDisableIdc, s.loop_filter_disable,
              0},
             {"bEnableDenoise", a.bEnableDenoise, s.denoise, 0},
             {"bEnableBackgroundDetection", a.bEnableBackgroundDetection, s.background_detection,
              1},
             {"bEnableAdaptiveQuant", a.bEnableAdaptiveQuant, std::nullopt, 1},
             {"bEnableSceneChangeDetect", a.bEnableSceneChangeDetect, s.scene_change_detect, 1},
         }) {
        // Every asked value is checked, but a running value only where one is given; for example,
        // fMaxFrameRate asks for 0.0, which OpenH264 changes, so only the request is compared.
        EXPECT_EQ(p.asked, p.expected) << p.name << " asked for";
        if (p.reported) {
            EXPECT_EQ(*p.reported, p.expected) << p.name << " running";
        }
    }
}

// Compares integer-like fields of the asked record with OpenH264's defaults, widened to long long
// so that bool and unsigned fields fit one list.
TEST(EncoderTest, LeavesEveryOtherParameterAtOpenH264sDefault) {
    const AskedParameters parameters;
    const SEncParamExt &a = parameters.asked, &d = parameters.defaults;
    const SSpatialLayerConfig &layer = a.sSpatialLayers[0], &default_layer = d.sSpatialLayers[0];
    struct Kept {
        const char* name;
        long long asked, by_default;
    };
    for (const Kept& k : {
             Kept{"uiProfileIdc", layer.uiProfileIdc, default_layer.uiProfileIdc},
             Kept{"uiLevelIdc", layer.uiLevelIdc, default_layer.uiLevelIdc},
             Kept{"bVideoSignalTypePresent", layer.bVideoSignalTypePresent,
                  default_layer.bVideoSignalTypePresent},
             Kept{"uiVideoFormat", layer.uiVideoFormat, default_layer.uiVideoFormat},
             Kept{"bFullRange", layer.bFullRange, default_layer.bFullRange},
             Kept{"bColorDescriptionPresent", layer.bColorDescriptionPresent,
                  default_layer.bColorDescriptionPresent},
             Kept{"uiColorPrimaries", layer.uiColorPrimaries, default_layer.uiColorPrimaries},
             Kept{"uiTransferCharacteristics", layer.uiTransferCharacteristics,
                  default_layer.uiTransferCharacteristics},
             Kept{"uiColorMatrix", layer.uiColorMatrix, default_layer.uiColorMatrix},
             Kept{"iMaxBitrate", a.iMaxBitrate, d.iMaxBitrate},
             Kept{"iNumRefFrame", a.iNumRefFrame, d.iNumRefFrame},
             Kept{"iEntropyCodingModeFlag", a.iEntropyCodingModeFlag, d.iEntropyCodingModeFlag},
             Kept{"uiSliceSizeConstraint", layer.sSliceArgument.uiSliceSizeConstraint,
                  default_layer.sSliceArgument.uiSliceSizeConstraint},
             Kept{"uiMaxNalSize", a.uiMaxNalSize, d.uiMaxNalSize},
         })
        EXPECT_EQ(k.asked, k.by_default) << k.name;
}

// The limit is 3840 × 2160 landscape or 2160 × 3840 portrait, not an area. 5120 × 1440 is too
// wide, 3842 × 16 is 2 pixels too wide despite its tiny area, and 2162 × 2162 fits neither
// orientation.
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
        // Failing sizes are tried twice, to show that a refused frame leaves the encoder
        // uninitialised and that the next frame is refused the same way.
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
