/*
 * Blocks the track's source pad with a downstream-blocking probe. The callback returns OK, so the
 * probe stays in place and the pad stays blocked until the destructor removes the probe.
 */
#include "tests/support/held_track_start.h"

#include "platform/webrtc/track_core.h"

namespace lintova::test {

HeldTrackStart::HeldTrackStart(webrtc::Track& track)
    : track_(track),
      probe_(gst_pad_add_probe(
          track.core().src_pad.get(), GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
          [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr)) {
}

HeldTrackStart::~HeldTrackStart() { gst_pad_remove_probe(track_.core().src_pad.get(), probe_); }

}  // namespace lintova::test
