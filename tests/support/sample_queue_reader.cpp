#include "tests/support/sample_queue_reader.h"

#include <gst/app/app.h>
#include <gst/rtp/rtp.h>

#include "platform/webrtc/track_core.h"

namespace lintova::test {

std::vector<QueuedPacket> take_queued_packets(webrtc::Track& track) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    GstElement* appsrc = track.core().appsrc.get();
    gst_bin_add_many(GST_BIN(pipeline), appsrc, sink, nullptr);
    gst_element_link(appsrc, sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // An end of stream queued behind the samples tells when all of them are through, however
    // slowly a busy machine hands them over. It is only accepted once the source is started.
    gst_element_get_state(pipeline, nullptr, nullptr, 30 * GST_SECOND);
    gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
    std::vector<QueuedPacket> packets;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND)) {
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        gst_rtp_buffer_map(gst_sample_get_buffer(sample), GST_MAP_READ, &rtp);
        auto* payload = static_cast<const std::uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
        packets.push_back({gst_rtp_buffer_get_timestamp(&rtp),
                           gst_rtp_buffer_get_marker(&rtp) != FALSE,
                           gst_rtp_buffer_get_seq(&rtp),
                           {payload, payload + gst_rtp_buffer_get_payload_len(&rtp)}});
        gst_rtp_buffer_unmap(&rtp);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return packets;
}

}  // namespace lintova::test
