/*
 * Runs the stream's async tasks on the fixture's runtime with block_on. forward_frame_packets must
 * turn queued frames into track samples, and drain_track_events must end with its track and flag
 * key-frame requests. close_peer_on_stop must close a connection. Each test gets a fresh video
 * sample track in track_, whose parts are moved into the task under test.
 */
#include "src/native_stream/stream_tasks.h"

#include <gtest/gtest.h>

#include "tests/support/runtime_fixture.h"
#include "tests/support/sample_queue_reader.h"

namespace lintova::native_stream {
namespace {

class StreamTasksTest : public test::RuntimeFixture {
  protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        // Returns at once if the base setup already failed fatally, so handle() is not used after
        // a failed setup.
        if (HasFatalFailure()) return;
        auto track = webrtc::create_sample_track(handle(), webrtc::MediaKind::video, 120);
        ASSERT_TRUE(track);
        track_.emplace(std::move(*track));
    }

    // Optional because it can be filled only in SetUp, once the runtime exists.
    std::optional<webrtc::SampleTrack> track_;
};

TEST_F(StreamTasksTest, ForwardsEachPayloadAsOneSampleUntilTheChannelEnds) {
    auto [frame_tx, frame_rx] = make_frame_channel(handle());
    // Three packets at timestamp 6000, only the last one marked; each payload's last byte is its
    // position, 1 to 3.
    ASSERT_TRUE(frame_tx.blocking_send(
        {.timestamp = 6000,
         .packets = {{{0x7c, 0x85, 1}, false}, {{0x7c, 5, 2}, false}, {{0x7c, 0x45, 3}, true}}}));
    // A frame with no packets, which adds no sample.
    ASSERT_TRUE(frame_tx.blocking_send({.timestamp = 12000, .packets = {}}));
    { auto closed = std::move(frame_tx); }
    // Returns only because the channel ended.
    handle().block_on(forward_frame_packets(std::move(frame_rx), std::move(track_->source)));

    // Three samples: one per packet of the first frame and none for the empty one, each with the
    // frame's timestamp and the packet's marker.
    auto sent = test::take_queued_packets(*track_->track);
    ASSERT_EQ(sent.size(), 3u);
    const bool markers[] = {false, false, true};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].timestamp, 6000u);
        EXPECT_EQ(sent[i].marker, markers[i]);
        EXPECT_EQ(sent[i].payload.back(), i + 1);
    }
}

TEST_F(StreamTasksTest, DrainingEndsWhenTheTrackIsReleased) {
    // With the track released the event stream ends, so the test passes only if block_on returns.
    track_->track.reset();
    handle().block_on(drain_track_events(std::move(track_->events)));
}

TEST_F(StreamTasksTest, EveryTechnicianRequestAsksForAKeyFrame) {
    for (auto request :
         {webrtc::TrackEvent::picture_loss, webrtc::TrackEvent::full_intra_request}) {
        // Capacity 1 holds the single request, and dropping the sender then ends the channel, so
        // the drain returns after handling it.
        auto [events_tx, events_rx] = runtime::make_channel<webrtc::TrackEvent>(handle(), 1);
        ASSERT_TRUE(events_tx.try_send(request));
        { auto released = std::move(events_tx); }
        auto keyframe_requested = std::make_shared<std::atomic<bool>>(false);
        handle().block_on(drain_track_events(std::move(events_rx), keyframe_requested));
        EXPECT_TRUE(*keyframe_requested);
    }
}

TEST_F(StreamTasksTest, AStopNotifiedBeforeTheWaitStillClosesTheConnection) {
    auto peer = webrtc::PeerConnection::create(handle(), webrtc::default_configuration());
    ASSERT_TRUE(peer);
    runtime::Notify stop_signal(handle());
    // Notified before close_peer_on_stop starts waiting; the task must still see the notification
    // and return.
    stop_signal.notify_one();
    handle().block_on(close_peer_on_stop(stop_signal, *peer));
    // Adding a track to the closed connection fails with invalid state, which shows that the
    // connection was closed.
    auto added = (*peer)->add_track(track_->track, 90000, 96);
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().text().starts_with("invalid state: ")) << added.error().text();
}

}  // namespace
}  // namespace lintova::native_stream
