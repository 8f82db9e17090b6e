/*
 * Splits SDP text into lines and shortens lines quoted in error messages.
 */
#include "platform/webrtc/session_description_lines.h"

namespace lintova::webrtc::detail {
namespace {

constexpr std::size_t shown_line_length = 100;

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::vector<std::string_view> split_sdp_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // Only one CR before the LF is removed.
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // A final line without an LF is kept; a trailing LF ends the loop with no empty last line.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string shown_line(std::string_view line) {
    if (line.size() <= shown_line_length) return std::string(line);
    // The refusal reaches the page as JSON text: a character is never cut in half.
    auto cut = shown_line_length;
    while (cut > 0 && is_utf8_continuation(line[cut])) --cut;
    return std::string(line.substr(0, cut)) + "...";
}

}  // namespace lintova::webrtc::detail
