#pragma once

#include <memory>

#include "platform/runtime/notify.h"
#include "platform/runtime/task.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/sample_track.h"
#include "src/native_stream/stream_context.h"

namespace lintova::native_stream {

// The three tasks of a stream, each started detached on the stream's runtime.

// Empties the track's event queue until it ends. The technician's picture-loss and full-intra
// requests become a key-frame request for the capture thread; without one, a decoder that
// joined after the stream's first frame would never get a picture.
runtime::Task<void> drain_track_events(runtime::Receiver<webrtc::TrackEvent> events,
                                       KeyframeFlag keyframe_requested = {});

// Pushes every payload of every frame into the track as one sample, until the channel ends.
runtime::Task<void> forward_frame_packets(FrameReceiver frames, webrtc::SampleSource samples);

// Closes the connection once the stream is told to stop.
runtime::Task<void> close_peer_on_stop(runtime::Notify stop_signal,
                                       std::shared_ptr<webrtc::PeerConnection> peer);

}  // namespace lintova::native_stream
