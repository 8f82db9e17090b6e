#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "src/native_stream/stream_context.h"

namespace lintova::native_stream {

// The capture thread's one start-up message: ready, or a text for the customer.
using CaptureStatus = std::expected<void, std::string>;
using CaptureStatusSender = runtime::OneshotSender<CaptureStatus>;
using CaptureStatusReceiver = runtime::OneshotReceiver<CaptureStatus>;

inline constexpr char desktop_unavailable_message[] =
    "Lintova could not access the Windows desktop. Make sure this is an active user session.";
inline constexpr char capture_start_failed_message[] = "Windows screen capture could not start.";
inline constexpr char no_shareable_display_message[] =
    "Windows did not report a shareable display.";
inline constexpr char encoder_start_failed_message[] = "Windows video encoding could not start.";

// Captures, encodes and packetizes the desktop until `stop_capture` is set. Owns everything it
// is given and releases it when it ends; releasing `runtime` shuts the stream's runtime down.
void capture_thread_main(runtime::Runtime runtime, CaptureStatusSender status,
                         StopFlag stop_capture, std::shared_ptr<StreamContext> context);

}  // namespace lintova::native_stream
