/*
 * Validates SDP text in two passes, the layer's own syntax check and then GStreamer's SDP parser,
 * and keeps the caller's text as given. The parsed message is used only to decide acceptance and
 * is dropped before returning, so sdp() returns the original bytes, never a reserialised form.
 */
#include "platform/webrtc/session_description.h"

#include "platform/webrtc/gst_holders.h"
#include "platform/webrtc/session_description_syntax.h"

namespace lintova::webrtc {

std::expected<SessionDescription, Error> SessionDescription::parse(std::string_view text,
                                                                   SdpType type) {
    // GStreamer's parser takes almost any text, so what makes text SDP is checked first.
    if (auto checked = detail::check_sdp_syntax(text); !checked)
        return std::unexpected(checked.error());

    detail::ensure_gstreamer();
    GstSDPMessage* raw = nullptr;
    gst_sdp_message_new(&raw);
    // The holder frees the message on every return path, including the refusal below.
    detail::SdpMessageHolder message(raw);
    // The string is copied once: the parser reads its bytes, and the same string is then moved
    // into the result.
    std::string owned(text);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(owned.data()),
                                     static_cast<guint>(owned.size()), message.get()) != GST_SDP_OK)
        return std::unexpected(
            Error{ErrorKind::failed_to_parse_sdp, "the SDP parser refused the text"});
    return SessionDescription(type, std::move(owned));
}

}  // namespace lintova::webrtc
