#include "platform/h264/stream_parameters.h"

#include <cstring>

namespace lintova::h264 {
namespace {

constexpr int target_bitrate = 120000;

}  // namespace

SEncParamExt stream_parameters(ISVCEncoder& encoder, std::size_t width, std::size_t height) {
    SEncParamExt params;
    std::memset(&params, 0, sizeof params);
    encoder.GetDefaultParams(&params);
    params.iUsageType = CAMERA_VIDEO_REAL_TIME;
    params.iPicWidth = static_cast<int>(width);
    params.iPicHeight = static_cast<int>(height);
    params.iTargetBitrate = target_bitrate;
    params.iRCMode = RC_QUALITY_MODE;
    params.fMaxFrameRate = 0.0f;
    params.iTemporalLayerNum = 1;
    params.iSpatialLayerNum = 1;
    SSpatialLayerConfig& layer = params.sSpatialLayers[0];
    layer.iVideoWidth = static_cast<int>(width);
    layer.iVideoHeight = static_cast<int>(height);
    layer.fFrameRate = 0.0f;
    layer.iSpatialBitrate = target_bitrate;
    layer.iMaxSpatialBitrate = target_bitrate;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    layer.sSliceArgument.uiSliceNum = 1;
    params.iComplexityMode = MEDIUM_COMPLEXITY;
    params.uiIntraPeriod = 0;
    params.eSpsPpsIdStrategy = CONSTANT_ID;
    params.bEnableFrameSkip = true;
    params.iMaxQp = 51;
    params.iMinQp = 0;
    params.bEnableLongTermReference = false;
    params.iLtrMarkPeriod = 30;
    params.iMultipleThreadIdc = 0;
    params.iLoopFilterDisableIdc = 0;
    params.bEnableDenoise = false;
    params.bEnableBackgroundDetection = true;
    params.bEnableAdaptiveQuant = true;
    params.bEnableSceneChangeDetect = true;
    return params;
}

}  // namespace lintova::h264
