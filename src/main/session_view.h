#pragma once

#include <string>

namespace lintova {

// What start_session, session_status and answer_consent give the page.
struct SessionView {
    std::string code;
    std::string state;
};

// Compact JSON with the keys code and state, in that order.
std::string write_session_view(const SessionView& view);

}  // namespace lintova
