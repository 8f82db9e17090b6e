/*
 * Wraps an OpenH264 encoder behind an expected-returning interface. create() only makes the
 * encoder handle. The first encode() initialises it for that picture's size, with the stream
 * parameters, a quiet trace level and I420 input. Each encode then returns the frame's NAL units
 * as one byte string. The handle's deleter holds the initialised flag, so Uninitialize runs on
 * destruction only after a full initialise. settings() and force_idr_frame do nothing until then.
 */
#include "platform/h264/encoder.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cstring>

#include "platform/h264/stream_parameters.h"

namespace lintova::h264 {
namespace {

// Keeps the layer index below 128 whatever iLayerNum reports.
constexpr int max_layers = 128;

EncodeError openh264_failure(EncodeErrorKind kind, int result) {
    return {kind, "OpenH264 result " + std::to_string(result)};
}

// Copies every NAL unit of every layer, back to back in layer order; each layer's NALs lie
// contiguously in pBsBuf, hence the running pointer.
std::vector<std::uint8_t> annex_b_bytes(const SFrameBSInfo& info) {
    std::vector<std::uint8_t> bytes;
    for (int l = 0; l < std::min(info.iLayerNum, max_layers); ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        const unsigned char* nal = layer.pBsBuf;
        for (int n = 0; n < layer.iNalCount; ++n) {
            bytes.insert(bytes.end(), nal, nal + layer.pNalLengthInByte[n]);
            nal += layer.pNalLengthInByte[n];
        }
    }
    return bytes;
}

}  // namespace

void EncoderDeleter::operator()(ISVCEncoder* encoder) const {
    // The flag is set only at the end of a successful initialise, so a created but uninitialised
    // encoder is only destroyed.
    if (initialised) encoder->Uninitialize();
    WelsDestroySVCEncoder(encoder);
}

std::expected<Encoder, EncodeError> Encoder::create() {
    ISVCEncoder* encoder = nullptr;
    const int result = WelsCreateSVCEncoder(&encoder);
    if (result != 0 || encoder == nullptr)
        return std::unexpected(openh264_failure(EncodeErrorKind::initialise, result));
    return Encoder(EncoderHandle(encoder));
}

// The bounds allow either orientation: 3840x2160 and 2160x3840 pass, while 4096x2160 fails on its
// larger side and 2500x2500 fails on its smaller.
std::expected<void, EncodeError> Encoder::initialise(std::size_t width, std::size_t height) {
    if (std::max(width, height) > 3840 || std::min(width, height) > 2160)
        return std::unexpected(
            EncodeError{EncodeErrorKind::size_limit,
                        "Encoder max resolution 3840x2160 horizontal or 2160x3840 vertical"});
    SEncParamExt params = stream_parameters(*handle_, width, height);
    if (const int result = handle_->InitializeExt(&params); result != 0)
        return std::unexpected(openh264_failure(EncodeErrorKind::initialise, result));
    int trace_level = WELS_LOG_QUIET;
    int format = videoFormatI420;
    int result = handle_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace_level);
    // The data format is set only when the trace level succeeded; the first failure code is
    // reported.
    if (result == 0) result = handle_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    if (result != 0) {
        // Back to the created state, so that the next frame can try again.
        handle_->Uninitialize();
        return std::unexpected(openh264_failure(EncodeErrorKind::initialise, result));
    }
    // Reached only when every step succeeded, which marks the encoder as initialised for later
    // calls and for the deleter.
    handle_.get_deleter().initialised = true;
    return {};
}

std::expected<std::vector<std::uint8_t>, EncodeError> Encoder::encode(const I420Planes& picture) {
    // The size of the first picture fixes the stream, and a failure here is retried on the next
    // call.
    if (!initialised()) {
        if (auto ready = initialise(picture.width, picture.height); !ready)
            return std::unexpected(ready.error());
    }
    SSourcePicture source;
    std::memset(&source, 0, sizeof source);
    source.iColorFormat = videoFormatI420;
    source.iStride[0] = static_cast<int>(picture.width);
    // Chroma planes are half the luma width, as I420 requires; e.g. 1280 wide gives 640-byte
    // chroma rows.
    source.iStride[1] = source.iStride[2] = static_cast<int>(picture.width / 2);
    source.pData[0] = const_cast<unsigned char*>(picture.y.data());
    source.pData[1] = const_cast<unsigned char*>(picture.u.data());
    source.pData[2] = const_cast<unsigned char*>(picture.v.data());
    source.iPicWidth = static_cast<int>(picture.width);
    source.iPicHeight = static_cast<int>(picture.height);
    source.uiTimeStamp = 0;
    SFrameBSInfo info;
    std::memset(&info, 0, sizeof info);
    if (const int result = handle_->EncodeFrame(&source, &info); result != 0)
        return std::unexpected(openh264_failure(EncodeErrorKind::encode, result));
    return annex_b_bytes(info);
}

// Empty before initialisation or when the encoder refuses to report its parameters. Per-layer
// fields come from spatial layer 0 only.
std::optional<EncoderSettings> Encoder::settings() const {
    if (!initialised()) return std::nullopt;
    SEncParamExt params;
    std::memset(&params, 0, sizeof params);
    if (handle_->GetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, &params) != 0) return std::nullopt;
    const SSpatialLayerConfig& layer = params.sSpatialLayers[0];
    return EncoderSettings{
        .usage_type = params.iUsageType,
        .width = params.iPicWidth,
        .height = params.iPicHeight,
        .target_bitrate = params.iTargetBitrate,
        .rate_control_mode = params.iRCMode,
        .max_frame_rate = params.fMaxFrameRate,
        .temporal_layers = params.iTemporalLayerNum,
        .spatial_layers = params.iSpatialLayerNum,
        .layer_width = layer.iVideoWidth,
        .layer_height = layer.iVideoHeight,
        .layer_frame_rate = layer.fFrameRate,
        .layer_bitrate = layer.iSpatialBitrate,
        .layer_max_bitrate = layer.iMaxSpatialBitrate,
        .slice_mode = layer.sSliceArgument.uiSliceMode,
        .slice_count = layer.sSliceArgument.uiSliceNum,
        .complexity_mode = params.iComplexityMode,
        .intra_period = params.uiIntraPeriod,
        .sps_pps_id_strategy = params.eSpsPpsIdStrategy,
        .frame_skip = params.bEnableFrameSkip,
        .max_qp = params.iMaxQp,
        .min_qp = params.iMinQp,
        .long_term_reference = params.bEnableLongTermReference,
        .ltr_mark_period = params.iLtrMarkPeriod,
        .thread_count = params.iMultipleThreadIdc,
        .loop_filter_disable = params.iLoopFilterDisableIdc,
        .denoise = params.bEnableDenoise,
        .background_detection = params.bEnableBackgroundDetection,
        .adaptive_quant = params.bEnableAdaptiveQuant,
        .scene_change_detect = params.bEnableSceneChangeDetect,
    };
}

void Encoder::force_idr_frame() {
    // Ignored before the first frame has initialised the encoder.
    if (initialised()) handle_->ForceIntraFrame(true);
}

}  // namespace lintova::h264
