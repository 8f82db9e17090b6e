#pragma once

#include <wels/codec_api.h>

#include <cstddef>

namespace lintova::h264 {

// What the stream's encoder is initialised with for a w x h picture: `encoder`'s defaults with
// the stream's own values on top.
SEncParamExt stream_parameters(ISVCEncoder& encoder, std::size_t width, std::size_t height);

}  // namespace lintova::h264
