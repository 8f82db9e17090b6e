#pragma once

#include <string>
#include <string_view>

namespace lintova::shell {

// 32 random bytes as lowercase hex, drawn from the system's secure source.
std::string make_invoke_key();

// Compares in constant time, so timing tells nothing about the key.
bool invoke_key_matches(std::string_view expected, std::string_view offered);

}  // namespace lintova::shell
