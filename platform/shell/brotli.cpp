/*
 * Decodes a whole Brotli buffer in one call, feeding all input at once and draining output in 16
 * KiB chunks until the decoder reports the end of the stream.
 */
#include "platform/shell/brotli.h"

#include <brotli/decode.h>

#include <memory>

namespace lintova::shell {
namespace {

struct DecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    // The instance is created with the default allocator and freed by DecoderFree on every return
    // path.
    if (!decoder) return std::nullopt;
    std::string output;
    auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t available_in = compressed.size();
    for (;;) {
        std::uint8_t chunk[16384];
        std::uint8_t* next_out = chunk;
        std::size_t available_out = sizeof chunk;
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        // Output produced before a failure is appended too, but it is discarded when nothing is
        // returned.
        output.append(reinterpret_cast<char*>(chunk), sizeof chunk - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return output;
        // All input was given up front, so asking for more input means a truncated stream; that
        // case, an empty input and a decoder error all give nothing.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    }
}

}  // namespace lintova::shell
