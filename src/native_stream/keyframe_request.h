#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace lintova::native_stream {

// The technician's picture-loss and full-intra requests, passed from the track's event task to
// the capture thread. A browser repeats its request every few hundred milliseconds until it
// decodes a picture, so an IDR frame is forced at most once per interval; a request that comes
// too soon stays pending until the interval has passed.
class KeyframeRequest {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds default_interval{300};

    explicit KeyframeRequest(std::chrono::milliseconds interval = default_interval)
        : interval_(interval) {}

    void request() { pending_.store(true); }

    // True when the next frame must be an IDR frame; the request is then consumed.
    bool take_due(Clock::time_point now);

    // A request waits, granted or not yet: the capture thread then encodes even an unchanged
    // picture once it is due.
    bool pending() const { return pending_.load(); }

  private:
    const std::chrono::milliseconds interval_;
    std::atomic<bool> pending_ = false;
    std::mutex mutex_;
    std::optional<Clock::time_point> last_forced_;
};

}  // namespace lintova::native_stream
