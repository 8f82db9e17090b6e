#pragma once

#include <expected>
#include <string_view>

#include "platform/webrtc/error.h"

namespace lintova::webrtc::detail {

// Whether `answer`, text that has passed the SDP syntax check, can answer `offer` so that every
// media section the offer sends in is received. webrtcbin leaves its have-local-offer state
// before it finds out that an answer cannot work, and then no later answer can be applied; what
// it would choke on, and answers that would leave nothing to send, are refused here first.
// Kind: "protocol error".
std::expected<void, Error> check_answer_to_offer(std::string_view offer, std::string_view answer);

}  // namespace lintova::webrtc::detail
