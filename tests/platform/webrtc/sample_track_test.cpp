/*
 * Checks a video sample track that is in no connection, built fresh for each test with a queue of
 * 120. Each test pushes samples through its SampleSource and reads the queued packets back with
 * test::take_queued_packets.
 */
#include "platform/webrtc/sample_track.h"

#include <gtest/gtest.h>

#include "platform/runtime/runtime.h"
#include "platform/webrtc/track_core.h"
#include "tests/support/sample_queue_reader.h"

namespace lintova::webrtc {
namespace {

// A track that is in no connection, so nothing takes samples from its queue.
class SampleTrackTest : public testing::Test {
  protected:
    // The runtime comes first because create_sample_track takes its handle; a failed ASSERT ends
    // SetUp, and gtest then skips the test body.
    void SetUp() override {
        auto created = runtime::Runtime::create();
        ASSERT_TRUE(created);
        runtime_.emplace(std::move(*created));
        auto track = create_sample_track(runtime_->handle(), MediaKind::video, 120);
        ASSERT_TRUE(track) << track.error().text();
        source_.emplace(std::move(track->source));
        track_ = track->track;
    }

    // Declared before source_ and track_, so it is destroyed after them.
    std::optional<runtime::Runtime> runtime_;
    std::optional<SampleSource> source_;
    std::shared_ptr<Track> track_;
};

// 121 pushes into 120 places drop only timestamp 1, so packet i carries timestamp i + 2; even
// timestamps are marked, so packets[0], at timestamp 2, has its marker set.
TEST_F(SampleTrackTest, AFullQueueDropsItsOldestSample) {
    for (std::uint32_t i = 1; i <= 121; ++i)
        source_->push({.rtp_timestamp = i, .payload = {1, 2, 3}, .marker = i % 2 == 0});
    auto packets = test::take_queued_packets(*track_);
    ASSERT_EQ(packets.size(), 120u);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].timestamp, i + 2);
        EXPECT_EQ(packets[i].marker, (i + 2) % 2 == 0);
        EXPECT_EQ(packets[i].payload, (std::vector<std::uint8_t>{1, 2, 3}));
        // Numbered as they leave the queue, so dropped samples leave no gap.
        EXPECT_EQ(packets[i].sequence, static_cast<std::uint16_t>(packets[0].sequence + i));
    }
}

// The audio sample is dropped for its kind, the third for the closed flag; the second, with no
// kind given and an empty payload, is still queued.
TEST_F(SampleTrackTest, DiscardsOtherKindsAndEverythingOnceClosed) {
    source_->push({.kind = MediaKind::audio, .rtp_timestamp = 1, .payload = {1}});
    source_->push({.rtp_timestamp = 2, .payload = {}});
    track_->core().closed.store(true);
    source_->push({.rtp_timestamp = 3, .payload = {1}});
    auto packets = test::take_queued_packets(*track_);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].timestamp, 2u);
}

}  // namespace
}  // namespace lintova::webrtc
