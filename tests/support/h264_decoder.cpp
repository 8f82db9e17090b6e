/*
 * Wraps an OpenH264 decoder behind an opaque State that the constructor creates and the destructor
 * tears down. decode passes one access unit per call to DecodeFrameNoDelay. For each picture that
 * unit completes, it copies the Y, U and V planes into tightly packed vectors in a DecodedPicture.
 */
#include "tests/support/h264_decoder.h"

#include <wels/codec_api.h>

#include <cstring>
#include <stdexcept>

namespace lintova::test {

struct H264Decoder::State {
    ISVCDecoder* decoder = nullptr;
};

H264Decoder::H264Decoder() : state_(new State) {
    // The destructor will not run if the constructor throws, so the State allocated above is freed
    // here.
    if (WelsCreateDecoder(&state_->decoder) != 0) {
        delete state_;
        throw std::runtime_error("WelsCreateDecoder failed");
    }
    SDecodingParam params;
    std::memset(&params, 0, sizeof params);
    params.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    state_->decoder->Initialize(&params);
}

H264Decoder::~H264Decoder() {
    state_->decoder->Uninitialize();
    WelsDestroyDecoder(state_->decoder);
    delete state_;
}

namespace {

// Drops each row's stride padding. For example, width 4, stride 8 and height 2 copy bytes 0–3 and
// 8–11, which gives an 8-byte plane.
std::vector<std::uint8_t> copy_plane(const unsigned char* data, int stride, std::size_t width,
                                     std::size_t height) {
    std::vector<std::uint8_t> plane;
    plane.reserve(width * height);
    for (std::size_t row = 0; row < height; ++row)
        plane.insert(plane.end(), data + row * stride, data + row * stride + width);
    return plane;
}

}  // namespace

bool H264Decoder::decode(std::span<const std::uint8_t> access_unit,
                         std::vector<DecodedPicture>& out) {
    unsigned char* planes[3] = {};
    SBufferInfo info;
    std::memset(&info, 0, sizeof info);
    const DECODING_STATE state = state_->decoder->DecodeFrameNoDelay(
        access_unit.data(), static_cast<int>(access_unit.size()), planes, &info);
    // An errored unit appends nothing to out.
    if (state != dsErrorFree) return false;
    // Anything other than 1 means this unit completed no picture yet, which is still a success
    // with nothing appended.
    if (info.iBufferStatus != 1) return true;
    const auto& system = info.UsrData.sSystemBuffer;
    DecodedPicture picture;
    picture.width = system.iWidth;
    picture.height = system.iHeight;
    picture.y = copy_plane(planes[0], system.iStride[0], picture.width, picture.height);
    // Chroma planes are half the width and half the height, so a 640×480 picture gives 320×240 U
    // and V planes.
    picture.u = copy_plane(planes[1], system.iStride[1], picture.width / 2, picture.height / 2);
    picture.v = copy_plane(planes[2], system.iStride[1], picture.width / 2, picture.height / 2);
    out.push_back(std::move(picture));
    return true;
}

}  // namespace lintova::test
