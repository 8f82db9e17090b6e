#pragma once

#include <expected>
#include <string_view>

#include "platform/webrtc/error.h"

namespace lintova::webrtc::detail {

// Whether `text` is an SDP session description with at least one media section: its lines of
// the form <type>=<value>, in the order that SDP gives them, each value in its grammar, and an
// address (c=) for every media section. Lines end in CRLF or LF; the last line end is optional.
// Kinds: "failed to parse SDP", "missing required line", "unsupported value".
std::expected<void, Error> check_sdp_syntax(std::string_view text);

}  // namespace lintova::webrtc::detail
