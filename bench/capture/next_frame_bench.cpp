#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/desktop_capture.h"
#include "tests/support/open_primary_capturer.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace lintova::capture {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One next_frame of a changed 1920 x 1080 X screen: the damage check and the shared-memory
// read. The X server does the copying, so the client's CPU time says little: the time and
// the bytes per second are wall-clock figures.
void BM_NextFrame(benchmark::State& state) {
    test::Xvfb xvfb(kWidth, kHeight);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    test::XDesktop painter(xvfb.display());
    auto capturer = test::open_primary_capturer();
    std::uint32_t colour = 0;
    for (auto _ : state) {
        painter.fill_rectangle(0, 0, 16, 16, ++colour & 0xffffff);
        const auto started = std::chrono::steady_clock::now();
        auto frame = next_frame(capturer);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (!frame) return state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame);
        state.SetIterationTime(took.count());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * 4 * kHeight);
}
BENCHMARK(BM_NextFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor to compare with: a plain copy of the same number of bytes, in wall time too.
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
BENCHMARK(BM_PlainCopyOfAFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lintova::capture

BENCHMARK_MAIN();
