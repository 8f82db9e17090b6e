#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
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

  private:
    explicit Encoder(EncoderHandle handle) : handle_(std::move(handle)) {}
    std::expected<void, EncodeError> initialise(std::size_t width, std::size_t height);
    EncoderHandle handle_;
};

}  // namespace lintova::h264
