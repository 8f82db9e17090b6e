#pragma once

#include <cstddef>
#include <cstdint>

#include "src/native_stream/i420_conversion.h"

namespace lintova::native_stream::detail {

// Two source rows and the output rows they make.
struct RowPair {
    const std::uint8_t* top;
    const std::uint8_t* bottom;
    std::uint8_t* y_top;
    std::uint8_t* y_bottom;
    std::uint8_t* u;
    std::uint8_t* v;
};

// Converts pixels [begin, end) of a row pair; both bounds even.
void convert_row_pair_scalar(const RowPair& rows, std::size_t begin, std::size_t end);
void convert_row_pair_avx2(const RowPair& rows, std::size_t width);

bool avx2_available();

using RowPairKernel = void (*)(const RowPair&, std::size_t width);

std::expected<I420Picture, ConversionError> bgra_to_i420_with(RowPairKernel kernel, BgraImage image,
                                                              std::size_t width,
                                                              std::size_t height);

void convert_row_pair_plain(const RowPair& rows, std::size_t width);

}  // namespace lintova::native_stream::detail
