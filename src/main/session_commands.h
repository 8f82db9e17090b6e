#pragma once

#include <expected>
#include <optional>
#include <string>

#include "src/main/app_state.h"
#include "src/main/session_view.h"

namespace lintova {

std::expected<SessionView, std::string> start_session(AppState& state, std::string name,
                                                      std::string server);
std::expected<SessionView, std::string> session_status(AppState& state);
std::expected<SessionView, std::string> answer_consent(AppState& state, bool allow);
std::expected<std::optional<std::string>, std::string> session_offer(AppState& state);
std::expected<void, std::string> submit_session_answer(AppState& state, std::string sdp);

}  // namespace lintova
