#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/runtime/runtime.h"
#include "src/native_stream/capture_thread.h"
#include "src/native_stream/stream_context.h"

namespace lintova::native_stream {

// How long opening a stream waits for the capture thread's first status.
inline constexpr std::chrono::seconds capture_status_limit{3};

inline constexpr char capture_not_ready_message[] = "Windows screen capture did not become ready.";
inline constexpr char capture_thread_refused_message[] =
    "Lintova could not start its screen capture thread.";

// The handle of one open stream. Destroying it stops the stream in order: stop flag, stop
// signal, join of the capture thread, then the references.
class NativeStream {
  public:
    NativeStream(StopFlag stop_capture, std::shared_ptr<StreamContext> context,
                 std::thread capture_thread);
    NativeStream(NativeStream&&) noexcept = default;
    NativeStream& operator=(NativeStream&&) = delete;
    ~NativeStream();

    const StreamContext& context() const { return *context_; }

  private:
    StopFlag stop_capture_;
    std::shared_ptr<StreamContext> context_;
    std::optional<std::thread> capture_thread_;
};

struct OpenedNativeStream {
    NativeStream stream;
    std::string offer_sdp;
};

using CaptureThreadBody = std::function<void(runtime::Runtime, CaptureStatusSender, StopFlag,
                                             std::shared_ptr<StreamContext>)>;
// Starts a plain thread; throws std::system_error when the operating system refuses one.
using ThreadLauncher = std::function<std::thread(std::move_only_function<void()>)>;
// Waits at most `limit` for the capture thread's status; nothing when the limit passed first or
// the thread went without sending one.
using StatusWait = std::function<std::optional<CaptureStatus>(CaptureStatusReceiver&,
                                                              std::chrono::milliseconds limit)>;

// The parts of opening a stream that tests replace to reach its failure paths and its limit.
struct StreamStarters {
    CaptureThreadBody capture_body = capture_thread_main;
    ThreadLauncher launch_thread = [](std::move_only_function<void()> body) {
        return std::thread(std::move(body));
    };
    StatusWait await_status = [](CaptureStatusReceiver& status, std::chrono::milliseconds limit) {
        return status.receive_within(limit);
    };
};

// Blocks until the capture thread is ready or the stream has failed; on failure nothing of
// the stream is left running.
std::expected<OpenedNativeStream, std::string> open_native_stream(
    const StreamStarters& starters = {});

// Applies the technician's SDP answer. A stream whose capture thread ended on its own has lost
// its runtime; that gives a text instead of failing the caller.
std::expected<void, std::string> apply_native_answer(NativeStream& stream,
                                                     const std::string& answer_sdp);

}  // namespace lintova::native_stream
