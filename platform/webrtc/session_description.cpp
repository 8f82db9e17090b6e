#include "platform/webrtc/session_description.h"

#include <cctype>
#include <vector>

#include "platform/webrtc/gst_holders.h"

namespace lintova::webrtc {
namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_field_line(std::string_view line) {
    return line.size() >= 2 && std::islower(static_cast<unsigned char>(line[0])) && line[1] == '=';
}

std::unexpected<Error> refuse(ErrorKind kind, std::string detail) {
    return std::unexpected(Error{kind, std::move(detail)});
}

// GStreamer's parser takes almost any text, so the rules that make text SDP are checked here.
std::expected<void, Error> check_structure(std::string_view text) {
    auto lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_field_line(lines[i]))
            return refuse(ErrorKind::failed_to_parse_sdp,
                          "line " + std::to_string(i + 1) + " is not of the form <type>=<value>");
    }
    if (lines.empty() || !lines.front().starts_with("v="))
        return refuse(ErrorKind::missing_required_line, "v= as the first line");
    if (lines.front() != "v=0")
        return refuse(ErrorKind::unsupported_value, std::string(lines.front()));
    for (auto line : lines) {
        if (line.starts_with("m=")) return {};
    }
    return refuse(ErrorKind::missing_required_line, "m=");
}

}  // namespace

std::expected<SessionDescription, Error> SessionDescription::parse(std::string_view text,
                                                                   SdpType type) {
    // The last line break is optional; an empty last line is not a field.
    auto body = text;
    while (body.ends_with('\n') || body.ends_with('\r')) body.remove_suffix(1);
    if (auto checked = check_structure(body); !checked) return std::unexpected(checked.error());

    detail::ensure_gstreamer();
    GstSDPMessage* raw = nullptr;
    gst_sdp_message_new(&raw);
    detail::SdpMessageHolder message(raw);
    std::string owned(text);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(owned.data()),
                                     static_cast<guint>(owned.size()), message.get()) != GST_SDP_OK)
        return refuse(ErrorKind::failed_to_parse_sdp, "the SDP parser refused the text");
    return SessionDescription(type, std::move(owned));
}

}  // namespace lintova::webrtc
