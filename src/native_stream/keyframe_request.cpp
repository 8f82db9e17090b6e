/*
 * Grants a waiting request when none was forced before or the interval since the last one has
 * passed; the lock is taken only while a request waits.
 */
#include "src/native_stream/keyframe_request.h"

namespace lintova::native_stream {

bool KeyframeRequest::take_due(Clock::time_point now) {
    if (!pending_.load()) return false;
    std::lock_guard lock(mutex_);
    if (last_forced_ && now - *last_forced_ < interval_) return false;
    last_forced_ = now;
    pending_.store(false);
    return true;
}

}  // namespace lintova::native_stream
