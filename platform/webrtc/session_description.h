#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/webrtc/error.h"

namespace lintova::webrtc {

enum class SdpType { offer, answer };

// An SDP offer or answer whose text has passed the parser.
class SessionDescription {
  public:
    // Kinds: "failed to parse SDP", "missing required line", "unsupported value".
    static std::expected<SessionDescription, Error> parse(std::string_view text, SdpType type);

    SdpType type() const { return type_; }
    // The description written as SDP text.
    const std::string& sdp() const { return sdp_; }

  private:
    friend class PeerConnection;
    SessionDescription(SdpType type, std::string sdp) : type_(type), sdp_(std::move(sdp)) {}

    SdpType type_;
    std::string sdp_;
};

}  // namespace lintova::webrtc
