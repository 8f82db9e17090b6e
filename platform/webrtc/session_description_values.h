#pragma once

#include <string_view>

namespace lintova::webrtc::detail {

// Whether `value`, the text after "<type>=", is written as SDP's grammar has it for `type`
// ('v' is taken only as version 0). A type that SDP does not know has no valid value.
bool valid_sdp_value(char type, std::string_view value);

}  // namespace lintova::webrtc::detail
