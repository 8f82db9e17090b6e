#pragma once

#include <memory>

#include "platform/runtime/notify.h"
#include "platform/runtime/task.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/sample_track.h"
#include "src/native_stream/stream_context.h"

namespace lintova::native_stream {

// The three tasks of a stream, each started detached on the stream's runtime.

// Empties the track's event queue, ignoring every event, until the queue ends.
runtime::Task<void> drain_track_events(runtime::Receiver<webrtc::TrackEvent> events);

// Pushes every payload of every frame into the track as one sample, until the channel ends.
runtime::Task<void> forward_frame_packets(FrameReceiver frames, webrtc::SampleSource samples);

// Closes the connection once the stream is told to stop.
runtime::Task<void> close_peer_on_stop(runtime::Notify stop_signal,
                                       std::shared_ptr<webrtc::PeerConnection> peer);

}  // namespace lintova::native_stream
