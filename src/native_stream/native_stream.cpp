/*
 * Opens and closes one native stream. open_native_stream creates the runtime, the offer, the frame
 * channel, and the tasks that forward frames and close the peer on stop. It then gives the runtime
 * to a capture thread and waits for that thread's first status; only a ready status yields a
 * NativeStream. The thread and the NativeStream share the stop flag and the StreamContext, and the
 * destructor sets the flag, wakes the stop signal and joins the thread.
 */
#include "src/native_stream/native_stream.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/runtime/notify.h"
#include "platform/runtime/oneshot.h"
#include "src/native_stream/native_offer.h"
#include "src/native_stream/stream_tasks.h"

namespace lintova::native_stream {
namespace {

// A body that throws must end only its own thread, never the process; its join then says
// that it has ended, which is all the stream needs to know.
std::move_only_function<void()> guarded(std::move_only_function<void()> body) {
    return [body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "capture thread stopped: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "capture thread stopped\n");
        }
    };
}

void join(std::thread& thread) {
    if (thread.joinable()) thread.join();
}

}  // namespace

NativeStream::NativeStream(StopFlag stop_capture, std::shared_ptr<StreamContext> context,
                           std::thread capture_thread)
    : stop_capture_(std::move(stop_capture)),
      context_(std::move(context)),
      capture_thread_(std::move(capture_thread)) {}

NativeStream::~NativeStream() {
    // A moved-from stream has a null context and owns no thread, so it stops nothing.
    if (!context_) return;  // moved from
    stop_capture_->store(true);
    context_->stop_signal.notify_one();
    // std::exchange empties the optional first, so the thread is joined at most once.
    if (auto thread = std::exchange(capture_thread_, std::nullopt)) join(*thread);
}

std::expected<OpenedNativeStream, std::string> open_native_stream(const StreamStarters& starters) {
    auto created = runtime::Runtime::create();
    if (!created) return std::unexpected("native WebRTC runtime: " + created.error());
    // Declared first so that it goes last: the stop signal and the handle are released before
    // a failed offer shuts the runtime down.
    auto stream_runtime = std::move(*created);
    const runtime::Handle handle = stream_runtime.handle();
    const runtime::Notify stop_signal(handle);

    // Shared between the offer's track events and the StreamContext given to the capture thread.
    auto keyframe_requested = std::make_shared<std::atomic<bool>>(false);
    auto offer = create_native_offer(handle, keyframe_requested);
    if (!offer) return std::unexpected(std::move(offer.error()));

    auto [frame_tx, frame_rx] = make_frame_channel(handle);
    handle.spawn(forward_frame_packets(std::move(frame_rx), std::move(offer->sample_source)));
    handle.spawn(close_peer_on_stop(stop_signal, offer->peer));

    auto context =
        std::make_shared<StreamContext>(handle, offer->peer, stop_signal, std::move(frame_tx), 0u,
                                        rtp_timestamp_step, std::move(keyframe_requested));
    auto stop_capture = make_stop_flag();
    auto [status_tx, status_rx] = runtime::make_oneshot<CaptureStatus>();

    std::thread capture_thread;
    try {
        // The runtime and the status sender are moved into the body, while the stop flag and the
        // context are copied, so both this function and the thread hold them.
        capture_thread = starters.launch_thread(
            guarded([body = starters.capture_body, owned = std::move(stream_runtime),
                     status = std::move(status_tx), stop_capture, context]() mutable {
                body(std::move(owned), std::move(status), std::move(stop_capture),
                     std::move(context));
            }));
    } catch (const std::system_error&) {
        // The refused body took the runtime with it, so the stream is already shut down.
        return std::unexpected(capture_thread_refused_message);
    }

    auto status = starters.await_status(status_rx, capture_status_limit);
    // The outer check is that a status came within the limit, the inner one that it says ready.
    if (status && *status) {
        return OpenedNativeStream{
            NativeStream(std::move(stop_capture), std::move(context), std::move(capture_thread)),
            std::move(offer->sdp)};
    }
    // Setting the flag and joining ends the thread, and with it the runtime it owns, before the
    // error is returned.
    stop_capture->store(true);
    join(capture_thread);
    if (status) return std::unexpected(std::move(status->error()));
    return std::unexpected(capture_not_ready_message);
}

std::expected<void, std::string> apply_native_answer(NativeStream& stream,
                                                     const std::string& answer_sdp) {
    const StreamContext& context = stream.context();
    // context.runtime is the stream runtime's handle, so the answer is applied on the same runtime
    // as the offer.
    return set_native_answer(context.runtime, context.peer, answer_sdp);
}

}  // namespace lintova::native_stream
