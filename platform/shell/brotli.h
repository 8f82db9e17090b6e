#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lintova::shell {

// The decompressed bytes, or nothing when the input is not a complete Brotli stream.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace lintova::shell
