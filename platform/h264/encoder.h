#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ISVCEncoder;

namespace lintova::h264 {

// Releases an OpenH264 encoder: uninitialised first when it was initialised.
struct EncoderDeleter {
    bool initialised = false;
    void operator()(ISVCEncoder* encoder) const;
};
using EncoderHandle = std::unique_ptr<ISVCEncoder, EncoderDeleter>;

// One I420 picture; the planes have strides width, width / 2 and width / 2.
struct I420Planes {
    std::span<const std::uint8_t> y, u, v;
    std::size_t width, height;
};

enum class EncodeErrorKind { size_limit, initialise, encode };

struct EncodeError {
    EncodeErrorKind kind;
    std::string text;
};

// The parameters an initialised encoder runs with, as OpenH264 reports them. Enumerations keep
// OpenH264's numbering; the layer fields are those of the one spatial layer.
struct EncoderSettings {
    int usage_type;
    int width, height;
    int target_bitrate;
    int rate_control_mode;
    float max_frame_rate;
    int temporal_layers, spatial_layers;
    int layer_width, layer_height;
    float layer_frame_rate;
    int layer_bitrate, layer_max_bitrate;
    int slice_mode;
    unsigned slice_count;
    int complexity_mode;
    unsigned intra_period;
    int sps_pps_id_strategy;
    bool frame_skip;
    int max_qp, min_qp;
    bool long_term_reference;
    unsigned ltr_mark_period;
    int thread_count;
    int loop_filter_disable;
    bool denoise, background_detection, adaptive_quant, scene_change_detect;
};

// An OpenH264 encoder for the stream: set up on the first frame for that frame's size.
class Encoder {
  public:
    static std::expected<Encoder, EncodeError> create();

    // The frame as one Annex-B buffer of every layer's NAL units; empty when the rate control
    // skipped the frame.
    std::expected<std::vector<std::uint8_t>, EncodeError> encode(const I420Planes& picture);

    // Makes the next encoded frame an IDR frame.
    void force_idr_frame();

    bool initialised() const { return handle_.get_deleter().initialised; }

    // Nothing until the first frame has initialised the encoder.
    std::optional<EncoderSettings> settings() const;

  private:
    explicit Encoder(EncoderHandle handle) : handle_(std::move(handle)) {}
    std::expected<void, EncodeError> initialise(std::size_t width, std::size_t height);
    EncoderHandle handle_;
};

}  // namespace lintova::h264
