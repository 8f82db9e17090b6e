#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "src/native_stream/h264_packetizer.h"

namespace lintova::native_stream {
namespace {

// Parameter sets and one 60 KB IDR slice, as the encoder writes a large frame.
std::vector<std::uint8_t> large_frame() {
    std::vector<std::uint8_t> frame{0, 0,    0,    1,    0x67, 0x42, 0xC0, 0x1F, 0, 0,   0,
                                    1, 0x68, 0xCE, 0x3C, 0x80, 0,    0,    0,    1, 0x65};
    for (std::size_t i = 0; i < 60000; ++i) frame.push_back(static_cast<std::uint8_t>(1 + i % 251));
    return frame;
}

void PacketizeLargeFrame(benchmark::State& state) {
    const auto frame = large_frame();
    for (auto _ : state) benchmark::DoNotOptimize(h264_rtp_payloads(frame));
    state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(PacketizeLargeFrame);

}  // namespace
}  // namespace lintova::native_stream
