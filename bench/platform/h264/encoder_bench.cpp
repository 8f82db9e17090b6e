#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/h264/encoder.h"

namespace lintova::h264 {
namespace {

constexpr std::size_t width = 1920, height = 1080;
// More skipped calls in a row than this means the rate control never lets a frame through.
constexpr int max_calls_per_frame = 1000;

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

// Two pictures that differ in `changed_rows` rows of a `box_width`-pixel-wide box.
std::pair<Picture, Picture> changing_pictures(std::size_t changed_rows, std::size_t box_width) {
    std::pair<Picture, Picture> pictures{noise(1), noise(1)};
    const Picture other = noise(2);
    for (std::size_t row = 0; row < changed_rows; ++row)
        std::copy_n(other.bytes.begin() + row * width, box_width,
                    pictures.second.bytes.begin() + row * width);
    return pictures;
}

// One encode call: its wall time, and whether the rate control skipped the frame.
struct EncodeCall {
    double seconds;
    bool skipped;
};

// Nothing when the encoder failed.
std::optional<EncodeCall> timed_encode(Encoder& encoder, const Picture& picture) {
    const auto started = std::chrono::steady_clock::now();
    auto bytes = encoder.encode(picture.planes());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    benchmark::DoNotOptimize(bytes);
    if (!bytes) return std::nullopt;
    return EncodeCall{took.count(), bytes->empty()};
}

std::optional<Encoder> warmed_up_encoder(const Picture& first, const Picture& second) {
    auto encoder = Encoder::create();
    if (!encoder) return std::nullopt;
    // The first frames of a process pay for page faults; keep them out of the figures.
    for (int i = 0; i < 10; ++i) (void)encoder->encode((i % 2 ? second : first).planes());
    return std::move(*encoder);
}

// Counts the calls whose frame the rate control skipped, and what they cost.
struct SkipTally {
    std::int64_t calls = 0, skipped = 0;
    double skipped_seconds = 0;

    void count(const EncodeCall& call) {
        ++calls;
        if (!call.skipped) return;
        ++skipped;
        skipped_seconds += call.seconds;
    }

    void report(benchmark::State& state) const {
        state.counters["skipped_share"] =
            double(skipped) / double(std::max<std::int64_t>(calls, 1));
        state.counters["skipped_call_ms"] = skipped ? skipped_seconds * 1e3 / double(skipped) : 0.0;
    }
};

// Time: one frame that was really encoded, alternating between two pictures. The skipped
// calls before it are not in the time; their share and cost are the counters.
void encode_alternating(benchmark::State& state, std::size_t changed_rows, std::size_t box_width) {
    const auto [first, second] = changing_pictures(changed_rows, box_width);
    auto encoder = warmed_up_encoder(first, second);
    if (!encoder) return state.SkipWithError("no encoder");
    SkipTally tally;
    bool flip = false;
    for (auto _ : state) {
        std::optional<EncodeCall> call;
        int attempts = 0;
        do {
            flip = !flip;
            call = timed_encode(*encoder, flip ? second : first);
            if (!call) return state.SkipWithError("encoding failed");
            tally.count(*call);
        } while (call->skipped && ++attempts < max_calls_per_frame);
        if (call->skipped) return state.SkipWithError("every frame skipped");
        state.SetIterationTime(call->seconds);
    }
    tally.report(state);
}

void EncodedFrameSmallChange(benchmark::State& state) { encode_alternating(state, 64, 64); }
void EncodedFrameFullScreenChange(benchmark::State& state) {
    encode_alternating(state, height, width);
}

// Time: one forced IDR frame, alternating between two full-screen pictures.
void ForcedIdrFrame(benchmark::State& state) {
    const auto [first, second] = changing_pictures(height, width);
    auto encoder = warmed_up_encoder(first, second);
    if (!encoder) return state.SkipWithError("no encoder");
    SkipTally tally;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        encoder->force_idr_frame();
        const auto call = timed_encode(*encoder, flip ? second : first);
        if (!call) return state.SkipWithError("encoding failed");
        tally.count(*call);
        state.SetIterationTime(call->seconds);
    }
    tally.report(state);
}

BENCHMARK(EncodedFrameSmallChange)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EncodedFrameFullScreenChange)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ForcedIdrFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lintova::h264
