#pragma once

#include <expected>
#include <string>

#include "src/main/app_state.h"

namespace lintova {

// The guard of the six session commands: a copy of the stored Session, or the text that
// tells the page why there is none.
std::expected<Session, std::string> require_session(AppState& state);

}  // namespace lintova
