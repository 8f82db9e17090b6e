#pragma once

#include <expected>
#include <string_view>

#include "platform/webrtc/error.h"

namespace lintova::webrtc::detail {

// Whether `answer`, text that has passed the SDP syntax check, answers `offer` so that what the
// offer sends is received. Kind: "protocol error".
std::expected<void, Error> check_answer_to_offer(std::string_view offer, std::string_view answer);

}  // namespace lintova::webrtc::detail
