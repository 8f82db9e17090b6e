#include <immintrin.h>

#include "src/native_stream/i420_kernels.h"

namespace lintova::native_stream::detail {
namespace {

// Integer-exact vector form of the scalar formulas. Every step is a multiply-add, so the
// shuffle port only packs results; that port, not memory, limited the byte-shuffle version.
#define LINTOVA_AVX2 __attribute__((target("avx2")))
// Inlined by force: as calls, the helpers would pass pixels through the stack.
#define LINTOVA_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

constexpr std::size_t pixels_per_step = 32;
// Bytes ahead of the loads: four steps.
constexpr std::size_t prefetch_distance = 4 * 4 * pixels_per_step;

LINTOVA_AVX2_STEP __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 32 pixels of one row, lane-split as the loads give them.
struct RowPixels {
    __m256i part[4];
};

LINTOVA_AVX2_STEP RowPixels load_row(const std::uint8_t* row, std::size_t x) {
    const std::uint8_t* p = row + 4 * x;
    // Large frames stream from the last-level cache, where the hardware prefetcher alone falls
    // behind. Prefetches never fault, so running past the row's end is harmless.
    for (std::size_t line = 0; line < 2; ++line)
        _mm_prefetch(reinterpret_cast<const char*>(p + prefetch_distance + 64 * line), _MM_HINT_T0);
    return {{load(p), load(p + 32), load(p + 64), load(p + 96)}};
}

// The packs work within 128-bit lanes; taking dwords 0, 4, 1, 5, ... from the two lanes puts
// their results back in row order (for luma whole, for chroma up to pairs of blocks).
LINTOVA_AVX2_STEP __m256i restore_dword_order(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 129 G does not fit a signed byte weight, so the pixels become signed (p - 128) and the
// weights unsigned: each half of the multiply-add then stays well inside 16 bits.
// Sum = 25 B + 129 G + 66 R - 220 * 128, so Y = (sum + 28160 + 4096) >> 8.
LINTOVA_AVX2_STEP __m256i luma_sums(__m256i pixels) {
    const __m256i weights = _mm256_set1_epi32(0x00428119);  // bytes 25, 129, 66, 0
    const __m256i signed_pixels = _mm256_xor_si256(pixels, _mm256_set1_epi8(-128));
    return _mm256_madd_epi16(_mm256_maddubs_epi16(weights, signed_pixels), _mm256_set1_epi16(1));
}

LINTOVA_AVX2_STEP __m256i luma_words(__m256i a, __m256i b) {
    const __m256i sums = _mm256_packs_epi32(luma_sums(a), luma_sums(b));
    // Unsigned from here on: the offset brings every sum into 96..60196.
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(32256)), 8);
}

LINTOVA_AVX2_STEP void store_luma(const RowPixels& row, std::uint8_t* out) {
    const __m256i bytes = _mm256_packus_epi16(luma_words(row.part[0], row.part[1]),
                                              luma_words(row.part[2], row.part[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), restore_dword_order(bytes));
}

// The chroma weights are all even, so they are used halved: U = (-19 SR - 37 SG + 56 SB) >> 9
// + 128, and V alike. Halved, a column's value (two pixels) still fits 16 bits; a block's
// needs 17, so blocks are summed into dwords.
LINTOVA_AVX2_STEP __m256i column_values(__m256i top, __m256i bottom, __m256i weights) {
    const __m256i both_rows =
        _mm256_add_epi16(_mm256_maddubs_epi16(top, weights), _mm256_maddubs_epi16(bottom, weights));
    return _mm256_madd_epi16(both_rows, _mm256_set1_epi16(1));
}

// Block values (signed, centred on 0) as dwords, for the 8 blocks of 16 columns.
LINTOVA_AVX2_STEP __m256i block_values(const RowPixels& top, const RowPixels& bottom, int first,
                                       __m256i weights) {
    const __m256i columns =
        _mm256_packs_epi32(column_values(top.part[first], bottom.part[first], weights),
                           column_values(top.part[first + 1], bottom.part[first + 1], weights));
    return _mm256_srai_epi32(_mm256_madd_epi16(columns, _mm256_set1_epi16(1)), 9);
}

LINTOVA_AVX2_STEP __m256i chroma_words(const RowPixels& top, const RowPixels& bottom,
                                       __m256i weights) {
    return _mm256_packs_epi32(block_values(top, bottom, 0, weights),
                              block_values(top, bottom, 2, weights));
}

LINTOVA_AVX2_STEP void store_chroma(const RowPixels& top, const RowPixels& bottom, std::uint8_t* u,
                                    std::uint8_t* v) {
    const __m256i u_weights = _mm256_set1_epi32(0x00EDDB38);  // bytes 56, -37, -19, 0
    const __m256i v_weights = _mm256_set1_epi32(0x0038D1F7);  // bytes -9, -47, 56, 0
    const __m256i centred = _mm256_packs_epi16(chroma_words(top, bottom, u_weights),
                                               chroma_words(top, bottom, v_weights));
    // Adding 128 to a signed byte is flipping its top bit.
    const __m256i bytes = _mm256_xor_si256(centred, _mm256_set1_epi8(-128));
    // Each lane holds blocks in pairs 0-1, 4-5, 8-9, 12-13 | 2-3, 6-7, 10-11, 14-15 (U, then
    // V): interleave the lanes' dwords, then the pairs within each dword.
    const __m256i paired = restore_dword_order(bytes);
    const __m256i ordered = _mm256_shuffle_epi8(
        paired, _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4, 5,
                                 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(ordered));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(ordered, 1));
}

LINTOVA_AVX2_STEP void convert_32_pixels(const RowPair& rows, std::size_t x) {
    const RowPixels top = load_row(rows.top, x), bottom = load_row(rows.bottom, x);
    store_luma(top, rows.y_top + x);
    store_luma(bottom, rows.y_bottom + x);
    store_chroma(top, bottom, rows.u + x / 2, rows.v + x / 2);
}

}  // namespace

LINTOVA_AVX2 void convert_row_pair_avx2(const RowPair& rows, std::size_t width) {
    // A local copy keeps the row pointers in registers: the byte stores could alias `rows`.
    const RowPair local = rows;
    std::size_t x = 0;
    for (; x + pixels_per_step <= width; x += pixels_per_step) convert_32_pixels(local, x);
    convert_row_pair_scalar(rows, x, width);
}

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

}  // namespace lintova::native_stream::detail
