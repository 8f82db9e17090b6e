#include <immintrin.h>

#include "src/native_stream/i420_kernels.h"

namespace lintova::native_stream::detail {
namespace {

// Integer-exact vector form of the scalar formulas. Luma: 129 G does not fit a signed byte
// coefficient, so G is duplicated into the alpha slot and split as 85 + 44; both
// multiply-add halves then stay below 2^15, and their sum below 2^16.
#define LINTOVA_AVX2 __attribute__((target("avx2")))

LINTOVA_AVX2 __m256i luma_words(__m256i left, __m256i right) {
    const __m256i duplicate_green =
        _mm256_setr_epi8(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13, 0, 1, 2, 1, 4, 5, 6,
                         5, 8, 9, 10, 9, 12, 13, 14, 13);
    const __m256i weights =
        _mm256_setr_epi8(25, 85, 66, 44, 25, 85, 66, 44, 25, 85, 66, 44, 25, 85, 66, 44, 25, 85, 66,
                         44, 25, 85, 66, 44, 25, 85, 66, 44, 25, 85, 66, 44);
    const __m256i a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(left, duplicate_green), weights);
    const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(right, duplicate_green), weights);
    // Pixel order per lane: 0-3 of `left`, 0-3 of `right` | 4-7 of `left`, 4-7 of `right`.
    const __m256i sum = _mm256_add_epi16(_mm256_hadd_epi16(a, b), _mm256_set1_epi16(4096));
    return _mm256_srli_epi16(sum, 8);
}

// Per pixel pair: [sum B, sum G, sum R, 0] as 16-bit words.
LINTOVA_AVX2 __m256i pair_sums(__m256i pixels) {
    const __m256i gather_pairs =
        _mm256_setr_epi8(0, 4, 1, 5, 2, 6, -128, -128, 8, 12, 9, 13, 10, 14, -128, -128, 0, 4, 1, 5,
                         2, 6, -128, -128, 8, 12, 9, 13, 10, 14, -128, -128);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, gather_pairs), _mm256_set1_epi8(1));
}

// Per 2x2 block: [SB, SG, SR, 128]; the 128 times 1024 supplies the +131072 of the formulas.
LINTOVA_AVX2 __m256i block_sums(__m256i top, __m256i bottom) {
    const __m256i offset = _mm256_set1_epi64x(std::int64_t{128} << 48);
    return _mm256_or_si256(_mm256_add_epi16(pair_sums(top), pair_sums(bottom)), offset);
}

LINTOVA_AVX2 __m256i chroma_dwords(__m256i blocks_a, __m256i blocks_b, __m256i weights) {
    const __m256i a = _mm256_madd_epi16(blocks_a, weights);
    const __m256i b = _mm256_madd_epi16(blocks_b, weights);
    return _mm256_srai_epi32(_mm256_hadd_epi32(a, b), 10);
}

LINTOVA_AVX2 __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

LINTOVA_AVX2 void convert_16_pixels(const RowPair& rows, std::size_t x) {
    const __m256i top_a = load(rows.top + 4 * x), top_b = load(rows.top + 4 * x + 32);
    const __m256i bottom_a = load(rows.bottom + 4 * x), bottom_b = load(rows.bottom + 4 * x + 32);

    const __m256i luma =
        _mm256_packus_epi16(luma_words(top_a, top_b), luma_words(bottom_a, bottom_b));
    const __m256i luma_rows =
        _mm256_permutevar8x32_epi32(luma, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.y_top + x), _mm256_castsi256_si128(luma_rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.y_bottom + x),
                     _mm256_extracti128_si256(luma_rows, 1));

    const __m256i blocks_a = block_sums(top_a, bottom_a), blocks_b = block_sums(top_b, bottom_b);
    const __m256i u = chroma_dwords(blocks_a, blocks_b,
                                    _mm256_setr_epi16(112, -74, -38, 1024, 112, -74, -38, 1024, 112,
                                                      -74, -38, 1024, 112, -74, -38, 1024));
    const __m256i v = chroma_dwords(blocks_a, blocks_b,
                                    _mm256_setr_epi16(-18, -94, 112, 1024, -18, -94, 112, 1024, -18,
                                                      -94, 112, 1024, -18, -94, 112, 1024));
    // Block order per lane: 0, 1, 4, 5 | 2, 3, 6, 7.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(u, v), _mm256_setzero_si256());
    const __m256i grouped =
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
    const __m128i chroma =
        _mm_shuffle_epi8(_mm256_castsi256_si128(grouped),
                         _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.u + x / 2), chroma);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.v + x / 2),
                     _mm_unpackhi_epi64(chroma, chroma));
}

}  // namespace

LINTOVA_AVX2 void convert_row_pair_avx2(const RowPair& rows, std::size_t width) {
    std::size_t x = 0;
    for (; x + 16 <= width; x += 16) convert_16_pixels(rows, x);
    convert_row_pair_scalar(rows, x, width);
}

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

}  // namespace lintova::native_stream::detail
