#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lintova::shell {

// Random bytes from the system's secure source, as lowercase hex.
std::string random_hex(std::size_t bytes);

// Compares in constant time, so timing tells nothing about the expected token.
bool tokens_match(std::string_view expected, std::string_view offered);

}  // namespace lintova::shell
