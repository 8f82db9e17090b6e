#pragma once

#include <expected>
#include <string>

#include "src/main/app_state.h"

namespace lintova {

std::expected<void, std::string> start_native_stream(AppState& state);
std::expected<bool, std::string> native_session_answer(AppState& state);
// The capture pre-check: succeeds at once and touches nothing.
std::expected<void, std::string> native_capture_preflight();

}  // namespace lintova
