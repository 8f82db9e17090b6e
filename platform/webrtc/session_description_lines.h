#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lintova::webrtc::detail {

// The lines of an SDP text, without their line ends (CRLF or LF).
std::vector<std::string_view> split_sdp_lines(std::string_view text);

// `line` as a refusal shows it: cut at a fixed length, so that no text comes back whole.
std::string shown_line(std::string_view line);

}  // namespace lintova::webrtc::detail
