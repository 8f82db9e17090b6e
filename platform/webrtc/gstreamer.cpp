/*
 * Initialises GStreamer once per process; concurrent first callers wait until gst_init returns.
 */
#include <mutex>

#include "platform/webrtc/gst_holders.h"

namespace lintova::webrtc::detail {

void ensure_gstreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace lintova::webrtc::detail
