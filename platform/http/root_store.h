#pragma once

#include <string_view>

namespace lintova::http {

// The PEM certificates the program trusts, compiled in at build time.
std::string_view built_in_root_store();

}  // namespace lintova::http
