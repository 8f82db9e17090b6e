#pragma once

#include <expected>
#include <string>

#include "src/main/app_state.h"

namespace lintova {

// The stream slot holds nothing yet.
std::string native_stream_not_running();

// Opens a stream, publishes its offer and puts it in the slot in place of the stored one.
std::expected<void, std::string> start_native_stream(AppState& state);
// True once the technician's answer was applied; false while the service has none yet.
std::expected<bool, std::string> native_session_answer(AppState& state);
// The capture pre-check: succeeds at once and touches nothing.
std::expected<void, std::string> native_capture_preflight();

}  // namespace lintova
