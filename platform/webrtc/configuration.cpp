/*
 * Builds the default settings bottom up: one H264 video codec, wrapped into the media
 * capabilities, which are wrapped into the configuration, each function calling the one beneath
 * it.
 */
#include "platform/webrtc/configuration.h"

namespace lintova::webrtc {

VideoCodec default_h264_codec() {
    return {
        .name = "H264",
        .payload_type = 96,
        .clock_rate = 90000,
        .rtcp_feedback = {"nack pli", "ccm fir"},
        .fmtp = "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f",
    };
}

MediaCapabilities default_media_capabilities() { return {.video_codecs = {default_h264_codec()}}; }

Configuration default_configuration() { return {.media = default_media_capabilities()}; }

}  // namespace lintova::webrtc
