#pragma once

#include <optional>
#include <string_view>

#include "platform/shell/context.h"

namespace lintova::config {

// "major.minor.patch" with decimal numbers and no leading zeros.
std::optional<shell::SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace lintova::config
