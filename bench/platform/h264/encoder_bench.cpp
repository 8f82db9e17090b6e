#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/h264/encoder.h"

namespace lintova::h264 {
namespace {

constexpr std::size_t width = 1920, height = 1080;

struct Picture {
    std::vector<std::uint8_t> bytes;
    I420Planes planes() const {
        const std::span<const std::uint8_t> all(bytes);
        return {all.first(width * height), all.subspan(width * height, width * height / 4),
                all.subspan(width * height * 5 / 4, width * height / 4), width, height};
    }
};

Picture noise(unsigned seed) {
    Picture picture{std::vector<std::uint8_t>(width * height * 3 / 2)};
    std::mt19937 random(seed);
    for (auto& byte : picture.bytes) byte = static_cast<std::uint8_t>(16 + random() % 200);
    return picture;
}

// Alternates between two pictures; `changed_rows` rows of a 64-pixel-wide box differ.
void encode_alternating(benchmark::State& state, std::size_t changed_rows, std::size_t box_width) {
    const Picture first = noise(1);
    Picture second = first;
    const Picture other = noise(2);
    for (std::size_t row = 0; row < changed_rows; ++row)
        std::copy_n(other.bytes.begin() + row * width, box_width,
                    second.bytes.begin() + row * width);
    auto encoder = Encoder::create();
    if (!encoder) return state.SkipWithError("no encoder");
    // The first frames of a process pay for page faults; keep them out of the figures.
    for (int i = 0; i < 10; ++i) (void)encoder->encode((i % 2 ? second : first).planes());
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(encoder->encode((flip ? second : first).planes()));
    }
}

void EncodeSmallChange(benchmark::State& state) { encode_alternating(state, 64, 64); }
void EncodeFullScreenChange(benchmark::State& state) { encode_alternating(state, height, width); }

BENCHMARK(EncodeSmallChange)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeFullScreenChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lintova::h264
