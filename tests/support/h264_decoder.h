#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lintova::test {

// One decoded picture with its planes packed (strides width, width / 2, width / 2).
struct DecodedPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> y, u, v;
};

// Decodes an Annex-B stream with OpenH264's own decoder, fed one access unit per call.
class H264Decoder {
  public:
    H264Decoder();
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // The pictures this access unit completes; false when the decoder reported an error.
    bool decode(std::span<const std::uint8_t> access_unit, std::vector<DecodedPicture>& out);

  private:
    struct State;
    State* state_;
};

}  // namespace lintova::test
