#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/desktop_capture.h"
#include "tests/support/open_primary_capturer.h"
#include "tests/support/x_client.h"
#include "tests/support/xvfb.h"

namespace lintova::capture {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One next_frame of a changed 1920 x 1080 X screen: the damage check and the shared-memory read.
void BM_NextFrame(benchmark::State& state) {
    test::Xvfb xvfb(kWidth, kHeight);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    test::XClient painter(xvfb.display());
    auto capturer = test::open_primary_capturer();
    std::uint32_t colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        painter.fill_rectangle(0, 0, 16, 16, ++colour & 0xffffff);
        state.ResumeTiming();
        auto frame = next_frame(capturer);
        if (!frame) state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * 4 * kHeight);
}
BENCHMARK(BM_NextFrame)->Unit(benchmark::kMillisecond);

// The floor to compare with: a plain copy of the same number of bytes.
void BM_PlainCopyOfAFrame(benchmark::State& state) {
    std::vector<std::uint8_t> source(std::size_t{kWidth} * 4 * kHeight, 0x5a);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_PlainCopyOfAFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lintova::capture

BENCHMARK_MAIN();
