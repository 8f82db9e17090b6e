/*
 * Wraps a GStreamer appsrc as a media track. SampleSource::push turns each Sample into an RTP
 * buffer carrying only timestamp, marker and payload, and hands it to appsrc without waiting. A
 * pad probe on appsrc's src pad sits between appsrc and the rest of the pipeline. It stamps each
 * outgoing buffer with the track's SSRC, the current payload type and a running sequence number.
 * It also turns upstream force-key-unit events into TrackEvents on a channel. TrackCore is shared
 * by the source and the Track, while the probe alone owns its SenderState, which is deleted when
 * ~Track removes the probe.
 */
#include "platform/webrtc/sample_track.h"

#include <gst/app/app.h>
#include <gst/rtp/rtp.h>

#include <random>

#include "platform/thread_sanitizer/handover.h"
#include "platform/webrtc/track_core.h"

namespace lintova::webrtc {
namespace {

// Room for the technician's feedback between two passes of the draining task.
constexpr std::size_t event_queue_capacity = 32;

template <class T>
T random_value() {
    // Each thread seeds its own generator once from random_device, so threads never share
    // generator state.
    static thread_local std::mt19937 generator{std::random_device{}()};
    // The 32-bit draw is truncated to T: for std::uint16_t the low 16 bits become the first
    // sequence number.
    return static_cast<T>(generator());
}

// Runs on the streaming thread for every buffer leaving appsrc. gst_buffer_make_writable may
// return a copy, so the probe's data is pointed at the result, or the unstamped original would
// travel on.
void stamp_packet(GstPadProbeInfo* info, detail::SenderState& sender) {
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    // A buffer that cannot be mapped is passed on unstamped rather than dropped.
    if (!gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) return;
    gst_rtp_buffer_set_ssrc(&rtp, sender.ssrc);
    // Read through load(), so the payload type can be changed while the stream runs and takes
    // effect on the next packet.
    gst_rtp_buffer_set_payload_type(&rtp, static_cast<guint8>(sender.payload_type.load()));
    gst_rtp_buffer_set_seq(&rtp, sender.next_sequence++);
    gst_rtp_buffer_unmap(&rtp);
}

// rtpbin turns a PLI into an upstream force-key-unit event, a FIR into one with all headers.
void report_feedback(GstEvent* event, detail::SenderState& sender) {
    // Other upstream events pass through untouched.
    if (!gst_event_has_name(event, "GstForceKeyUnit")) return;
    gboolean all_headers = FALSE;
    // When the event has no all-headers field the flag stays FALSE, and the request is reported as
    // picture loss.
    gst_structure_get_boolean(gst_event_get_structure(event), "all-headers", &all_headers);
    // A full queue means the drainer is behind; the request is then already pending there.
    (void)sender.events.try_send(all_headers ? TrackEvent::full_intra_request
                                             : TrackEvent::picture_loss);
}

// One probe serves both buffer and upstream-event traffic; returning OK in every case means the
// probe never drops anything.
GstPadProbeReturn on_sender_pad(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& sender = *static_cast<detail::SenderState*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        stamp_packet(info, sender);
    else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_UPSTREAM)
        report_feedback(GST_PAD_PROBE_INFO_EVENT(info), sender);
    return GST_PAD_PROBE_OK;
}

// Given to gst_pad_add_probe as its destroy notify, so the SenderState lives exactly as long as
// the probe.
void delete_sender(gpointer data) { delete static_cast<detail::SenderState*>(data); }

GstBuffer* rtp_packet(Sample sample) {
    // Header only, with no payload, padding or CSRCs; SSRC, payload type and sequence number are
    // left for the probe to fill in.
    GstBuffer* buffer = gst_rtp_buffer_new_allocate(0, 0, 0);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp);
    gst_rtp_buffer_set_timestamp(&rtp, sample.rtp_timestamp);
    gst_rtp_buffer_set_marker(&rtp, sample.marker);
    gst_rtp_buffer_unmap(&rtp);
    // An empty payload gets no memory block, so the packet is a bare header.
    if (sample.payload.empty()) return buffer;
    // The vector is moved, not copied, and gst_memory_new_wrapped points straight at its bytes;
    // the vector must stay alive until the memory's free function runs.
    auto* payload = new std::vector<std::uint8_t>(std::move(sample.payload));
    // Freed by whichever thread drops the buffer, appsrc's streaming thread as a rule.
    thread_sanitizer::handing_over(payload);
    gst_buffer_append_memory(
        buffer, gst_memory_new_wrapped(GstMemoryFlags(0), payload->data(), payload->size(), 0,
                                       payload->size(), payload, [](gpointer owned) {
                                           // Tells the thread sanitizer that this thread has taken
                                           // ownership before the delete.
                                           thread_sanitizer::taken_over(owned);
                                           delete static_cast<std::vector<std::uint8_t>*>(owned);
                                       }));
    return buffer;
}

}  // namespace

void SampleSource::push(Sample sample) {
    // Both rejections are silent; the caller gets no signal that the sample was dropped.
    if (sample.kind != core_->kind || core_->closed.load()) return;
    // Never blocks and, when full, drops the oldest queued packet: appsrc is set up so.
    gst_app_src_push_buffer(GST_APP_SRC(core_->appsrc.get()), rtp_packet(std::move(sample)));
}

Track::~Track() {
    // Removing the probe releases the event queue's sending end, which ends the drainer.
    gst_pad_remove_probe(core_->src_pad.get(), core_->sender_probe);
    // The probe's removal has already freed the SenderState, so the pointer is cleared so that
    // nothing reaches it through the core.
    core_->sender = nullptr;
}

MediaKind Track::kind() const { return core_->kind; }

std::uint32_t Track::ssrc() const { return core_->ssrc; }

std::expected<SampleTrack, Error> create_sample_track(const runtime::Handle& runtime,
                                                      MediaKind kind, std::size_t capacity) {
    // Sets up a track in a fixed order. The appsrc and its pad come first, then the event channel,
    // then the probe that needs both; nothing else holds the SenderState once the probe owns it.
    detail::ensure_gstreamer();
    GstElement* appsrc = gst_element_factory_make("appsrc", nullptr);
    if (!appsrc)
        return std::unexpected(Error{ErrorKind::internal_error, "GStreamer has no appsrc element"});
    auto core = std::make_shared<detail::TrackCore>();
    core->kind = kind;
    // Each track draws its own random SSRC; the same value goes into SenderState so that ssrc()
    // and the stamped packets agree.
    core->ssrc = random_value<std::uint32_t>();
    // ref_sink turns appsrc's floating reference into one owned by the core's holder.
    core->appsrc.reset(GST_ELEMENT(gst_object_ref_sink(appsrc)));
    // max-bytes would otherwise drop before max-buffers does.
    g_object_set(appsrc, "max-buffers", static_cast<guint64>(capacity), "max-bytes",
                 static_cast<guint64>(0), "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, "block",
                 FALSE, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, nullptr);
    // The pad is kept so the probe can be removed from the same pad in ~Track.
    core->src_pad.reset(gst_element_get_static_pad(appsrc, "src"));

    auto [events_tx, events_rx] = runtime::make_channel<TrackEvent>(runtime, event_queue_capacity);
    // The sequence starts at a random 16-bit value.
    auto* sender = new detail::SenderState{.events = std::move(events_tx),
                                           .ssrc = core->ssrc,
                                           .next_sequence = random_value<std::uint16_t>()};
    core->sender = sender;
    core->sender_probe = gst_pad_add_probe(
        core->src_pad.get(),
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_UPSTREAM),
        on_sender_pad, sender, delete_sender);
    // The source and the track share one core; the receiving end of the event channel goes to the
    // caller.
    return SampleTrack{.source = SampleSource(core),
                       .track = std::make_shared<Track>(core),
                       .events = std::move(events_rx)};
}

}  // namespace lintova::webrtc
