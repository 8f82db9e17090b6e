#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lintova::webrtc {

// One video codec as the connection offers it.
struct VideoCodec {
    std::string name;
    int payload_type = 0;
    std::uint32_t clock_rate = 0;
    // In the order the offer lists them, e.g. "nack pli", "ccm fir".
    std::vector<std::string> rtcp_feedback;
    // "key=value;key=value", in the order the offer writes them.
    std::string fmtp;
};

struct MediaCapabilities {
    std::vector<VideoCodec> video_codecs;
};

// The stack's settings. No STUN or TURN server is ever configured: host candidates only.
struct Configuration {
    MediaCapabilities media;
};

VideoCodec default_h264_codec();
MediaCapabilities default_media_capabilities();
Configuration default_configuration();

}  // namespace lintova::webrtc
