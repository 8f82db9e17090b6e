#pragma once

#include <nlohmann/json.hpp>

namespace lintova::json {

// A parsed JSON document as the window shell delivers command arguments.
using Value = nlohmann::json;

}  // namespace lintova::json
