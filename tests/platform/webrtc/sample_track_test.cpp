#include "platform/webrtc/sample_track.h"

#include <gst/app/app.h>
#include <gst/rtp/rtp.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/webrtc/track_core.h"

namespace lintova::webrtc {
namespace {

struct Sent {
    std::uint32_t timestamp;
    bool marker;
    std::uint16_t sequence;
};

// A track that is in no connection, so nothing takes samples from its queue until `sent()`
// plays the sender's part.
class SampleTrackTest : public testing::Test {
  protected:
    void SetUp() override {
        auto created = runtime::Runtime::create();
        ASSERT_TRUE(created);
        runtime_.emplace(std::move(*created));
        auto track = create_sample_track(runtime_->handle(), MediaKind::video, 120);
        ASSERT_TRUE(track) << track.error().text();
        source_.emplace(std::move(track->source));
        track_ = track->track;
    }

    void TearDown() override {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }

    std::vector<Sent> sent() {
        pipeline_ = gst_pipeline_new(nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        GstElement* appsrc = track_->core().appsrc.get();
        gst_bin_add_many(GST_BIN(pipeline_), GST_ELEMENT(gst_object_ref(appsrc)), sink, nullptr);
        gst_element_link(appsrc, sink);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        std::vector<Sent> packets;
        while (GstSample* sample =
                   gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 4)) {
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            gst_rtp_buffer_map(gst_sample_get_buffer(sample), GST_MAP_READ, &rtp);
            packets.push_back({gst_rtp_buffer_get_timestamp(&rtp),
                               gst_rtp_buffer_get_marker(&rtp) != FALSE,
                               gst_rtp_buffer_get_seq(&rtp)});
            gst_rtp_buffer_unmap(&rtp);
            gst_sample_unref(sample);
        }
        return packets;
    }

    std::optional<runtime::Runtime> runtime_;
    std::optional<SampleSource> source_;
    std::shared_ptr<Track> track_;
    GstElement* pipeline_ = nullptr;
};

TEST_F(SampleTrackTest, AFullQueueDropsItsOldestSample) {
    for (std::uint32_t i = 1; i <= 121; ++i)
        source_->push({.rtp_timestamp = i, .payload = {1, 2, 3}, .marker = i % 2 == 0});
    auto packets = sent();
    ASSERT_EQ(packets.size(), 120u);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].timestamp, i + 2);
        EXPECT_EQ(packets[i].marker, (i + 2) % 2 == 0);
        // Numbered as they leave the queue, so dropped samples leave no gap.
        EXPECT_EQ(packets[i].sequence, static_cast<std::uint16_t>(packets[0].sequence + i));
    }
}

TEST_F(SampleTrackTest, DiscardsOtherKindsAndEverythingOnceClosed) {
    source_->push({.kind = MediaKind::audio, .rtp_timestamp = 1, .payload = {1}});
    source_->push({.rtp_timestamp = 2, .payload = {}});
    track_->core().closed.store(true);
    source_->push({.rtp_timestamp = 3, .payload = {1}});
    auto packets = sent();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].timestamp, 2u);
}

}  // namespace
}  // namespace lintova::webrtc
