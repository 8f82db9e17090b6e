#pragma once

#include <string>
#include <string_view>

namespace lintova {

// Percent-encodes every byte except ASCII letters, digits, "-" and "_", so the result is
// safe both as one path segment and as a query value.
std::string percent_encode(std::string_view text);

}  // namespace lintova
