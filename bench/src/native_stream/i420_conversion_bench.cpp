/*
 * Benchmarks BGRA-to-I420 converters at three frame sizes and compares each one with a pass that
 * only reads every source byte once and writes every target byte once. run_kernel times its own
 * loop with steady_clock and divides the time per run by that pass's time for the same frame
 * width, which gives the x_memory_limit counter. memory_limit_seconds measures the pass once per
 * width and caches the result for the other kernels.
 */
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <libyuv.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "src/native_stream/i420_conversion.h"
#include "src/native_stream/i420_kernels.h"

namespace lintova::native_stream {
namespace {

struct Frame {
    std::size_t width, height;
    std::vector<std::uint8_t> bgra;
    std::vector<std::uint8_t> i420;
};

Frame random_frame(std::size_t width, std::size_t height) {
    // I420 is the Y plane plus two quarter-size planes: at 1920 x 1080 that is 8,294,400 BGRA
    // bytes and 3,110,400 I420 bytes.
    Frame frame{width, height, std::vector<std::uint8_t>(width * height * 4),
                std::vector<std::uint8_t>(width * height * 3 / 2)};
    // A fixed seed, so every run fills the frame with the same bytes.
    std::mt19937 random(1);
    for (auto& byte : frame.bgra) byte = static_cast<std::uint8_t>(random());
    return frame;
}

// The memory limit: every BGRA byte read once, every I420 byte written once.
__attribute__((target("avx2"))) void read_and_write_only(Frame& frame) {
    __m256i seen = _mm256_setzero_si256();
    const auto* source = reinterpret_cast<const __m256i*>(frame.bgra.data());
    // One 32-byte load per step, covering size / 32 steps; any remainder is not read.
    for (std::size_t i = 0; i < frame.bgra.size() / 32; ++i)
        seen = _mm256_xor_si256(seen, _mm256_loadu_si256(source + i));
    // The fill value is a byte of the XOR of every load, which makes the writes depend on all the
    // reads.
    std::memset(frame.i420.data(), _mm256_extract_epi8(seen, 0), frame.i420.size());
}

void convert_with_formulas(Frame& frame) {
    // Stride width * 4: rows are packed with no padding.
    auto picture = bgra_to_i420({frame.bgra, frame.width * 4}, frame.width, frame.height);
    benchmark::DoNotOptimize(picture);
}

void convert_scalar(Frame& frame) {
    // The same conversion with detail::convert_row_pair_plain passed in as the row-pair function.
    auto picture = detail::bgra_to_i420_with(
        detail::convert_row_pair_plain, {frame.bgra, frame.width * 4}, frame.width, frame.height);
    benchmark::DoNotOptimize(picture);
}

void convert_with_libyuv(Frame& frame) {
    // libyuv's ARGB is B, G, R, A in memory, which matches this frame; the U and V planes have
    // stride w / 2.
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    std::uint8_t* y = frame.i420.data();
    std::uint8_t* u = y + frame.width * frame.height;
    std::uint8_t* v = u + frame.width * frame.height / 4;
    libyuv::ARGBToI420(frame.bgra.data(), w * 4, y, w, u, w / 2, v, w / 2, w, h);
}

template <class Kernel>
double seconds_per_run(Kernel kernel, Frame& frame, int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) kernel(frame);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

double memory_limit_seconds(Frame& frame) {
    static std::map<std::size_t, double> measured;
    // Keyed by width alone, and the three sizes have three different widths.
    auto [it, fresh] = measured.try_emplace(frame.width);
    if (fresh) {
        // The first 5 runs are thrown away as warm-up; the next 50 are averaged.
        seconds_per_run(read_and_write_only, frame, 5);
        it->second = seconds_per_run(read_and_write_only, frame, 50);
    }
    return it->second;
}

// Reports each kernel's time as a multiple of the memory limit for the same frame.
template <void (*Kernel)(Frame&)>
void run_kernel(benchmark::State& state) {
    Frame frame = random_frame(state.range(0), state.range(1));
    // One untimed call first, so the cost of first touching the output stays out of the figure.
    Kernel(frame);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Kernel(frame);
        benchmark::ClobberMemory();
    }
    // Wall time over the whole loop, ClobberMemory included, divided by the iteration count.
    const double per_run =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    // A kernel taking 2 ms per run against a 0.5 ms limit reports 4.
    state.counters["x_memory_limit"] = per_run / memory_limit_seconds(frame);
    state.SetBytesProcessed(state.iterations() * frame.bgra.size());
}

void sizes(benchmark::internal::Benchmark* bench) {
    // Each pair is read as state.range(0) = width and state.range(1) = height.
    bench->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

// Here the counter compares this loop's time with the cached timing of the same pass.
BENCHMARK(run_kernel<read_and_write_only>)->Name("MemoryLimit")->Apply(sizes);
BENCHMARK(run_kernel<convert_with_formulas>)->Name("BgraToI420")->Apply(sizes);
BENCHMARK(run_kernel<convert_scalar>)->Name("BgraToI420Scalar")->Apply(sizes);
BENCHMARK(run_kernel<convert_with_libyuv>)->Name("LibyuvARGBToI420")->Apply(sizes);

}  // namespace
}  // namespace lintova::native_stream
