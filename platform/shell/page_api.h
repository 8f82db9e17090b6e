#pragma once

#include <string_view>

namespace lintova::shell {

// The page API script: a function expression that takes the invoke key and defines the
// global bridge object window.__LINTOVA__ with core.invoke(name, args). Its SHA-256 goes
// into the policy at build time, so it must stay free of anything drawn at run time.
std::string_view page_api_script();

}  // namespace lintova::shell
