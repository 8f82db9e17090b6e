#include "src/native_stream/capture_thread.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "capture/desktop_capture.h"
#include "platform/h264/encoder.h"
#include "src/native_stream/h264_packetizer.h"
#include "src/native_stream/i420_conversion.h"

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;

constexpr auto no_change_pause = 5ms;
constexpr auto capture_error_pause = 100ms;
// A peer that keeps reporting loss must not turn the stream into IDR frames only.
constexpr auto min_forced_idr_interval = 300ms;

// What the thread was given. Members are released in reverse order of declaration: the
// runtime first, then the status sender, the stop flag and the context.
struct ThreadHoldings {
    std::shared_ptr<StreamContext> context;
    StopFlag stop_capture;
    CaptureStatusSender status;
    runtime::Runtime runtime;
};

// The capturer, with the frame size cropped to even dimensions for I420; 0 when unusable.
struct OpenDesktop {
    capture::DesktopCapturer desktop;
    std::size_t width;
    std::size_t height;
};

// Negative sizes (right left of left) are as unusable as empty ones.
std::size_t even_size(std::int64_t size) {
    return size > 1 ? static_cast<std::size_t>(size & ~std::int64_t{1}) : 0;
}

std::expected<OpenDesktop, std::string> open_desktop() {
    auto display = capture::primary_display();
    if (!display) return std::unexpected(desktop_unavailable_message);
    auto desktop = capture::open_capturer(std::move(*display));
    if (!desktop) return std::unexpected(capture_start_failed_message);
    const std::size_t width = even_size(desktop->width);
    const std::size_t height = even_size(desktop->height);
    return OpenDesktop{std::move(*desktop), width, height};
}

class FrameLoop {
  public:
    FrameLoop(OpenDesktop& open, h264::Encoder& encoder, ThreadHoldings& holdings)
        : open_(open), encoder_(encoder), holdings_(holdings) {}

    void run() {
        while (!holdings_.stop_capture->load()) {
            auto frame = capture::next_frame(open_.desktop);
            if (frame) {
                send_new_frame(*frame);
                continue;
            }
            const bool unchanged = frame.error() == capture::CaptureErrorKind::WouldBlock;
            // An unchanged desktop still answers a keyframe request, with the last picture.
            if (unchanged && last_picture_ && take_keyframe_request()) {
                send_picture(*last_picture_);
                continue;
            }
            std::this_thread::sleep_for(unchanged ? no_change_pause : capture_error_pause);
        }
    }

  private:
    // A frame that cannot be converted or encoded is dropped without a pause.
    void send_new_frame(const capture::CaptureFrame& frame) {
        const auto pitch = frame.length / static_cast<std::size_t>(open_.desktop.height);
        auto picture = bgra_to_i420({{frame.data, frame.length}, pitch}, open_.width, open_.height);
        if (!picture) return;
        take_keyframe_request();
        send_picture(*picture);
        last_picture_ = std::move(*picture);
    }

    void send_picture(const I420Picture& picture) {
        if (force_idr_) encoder_.force_idr_frame();
        force_idr_ = false;
        auto encoded =
            encoder_.encode({picture.y(), picture.u(), picture.v(), picture.width, picture.height});
        if (!encoded) return;
        packetize_h264_frame(*holdings_.context, *encoded);
    }

    // Takes a pending request once the last forced IDR frame is old enough; a request that
    // comes too soon stays pending.
    bool take_keyframe_request() {
        if (!holdings_.context->keyframe_requested->load()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (last_forced_idr_ && now - *last_forced_idr_ < min_forced_idr_interval) return false;
        holdings_.context->keyframe_requested->store(false);
        last_forced_idr_ = now;
        force_idr_ = true;
        return true;
    }

    OpenDesktop& open_;
    h264::Encoder& encoder_;
    ThreadHoldings& holdings_;
    std::optional<I420Picture> last_picture_;
    std::optional<std::chrono::steady_clock::time_point> last_forced_idr_;
    bool force_idr_ = false;
};

}  // namespace

void capture_thread_main(runtime::Runtime runtime, CaptureStatusSender status,
                         StopFlag stop_capture, std::shared_ptr<StreamContext> context) {
    ThreadHoldings holdings{std::move(context), std::move(stop_capture), std::move(status),
                            std::move(runtime)};
    // A starter that no longer listens is no reason to stop: the stop flag says that.
    auto open = open_desktop();
    if (!open) {
        (void)holdings.status.send(std::unexpected(open.error()));
        return;
    }
    // The capturer is released after the status went out, as on every later failure.
    if (open->width == 0 || open->height == 0) {
        (void)holdings.status.send(std::unexpected(no_shareable_display_message));
        return;
    }
    auto encoder = h264::Encoder::create();
    if (!encoder) {
        (void)holdings.status.send(std::unexpected(encoder_start_failed_message));
        return;
    }
    (void)holdings.status.send({});
    FrameLoop(*open, *encoder, holdings).run();
    // Locals go in reverse order: the encoder, then the capturer (its destructor is
    // release_duplication), then what the thread was given.
}

}  // namespace lintova::native_stream
