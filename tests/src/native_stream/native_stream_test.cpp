#include "src/native_stream/native_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;

// What a scripted capture thread saw and did, shared with the test.
struct Probe {
    std::atomic<bool> ended = false;
    std::atomic<std::chrono::steady_clock::time_point> ended_at{};
    std::atomic<bool> ran = false;
};

// How a scripted capture thread starts: the status it sends (or none), and how long it takes
// before and after sending it.
struct Startup {
    std::optional<CaptureStatus> status;
    std::chrono::milliseconds before = 0ms;
    std::chrono::milliseconds after = 0ms;
};

// Runs until stopped when ready, and records its end after releasing what it was given.
CaptureThreadBody scripted_capture(std::shared_ptr<Probe> probe, Startup startup) {
    return [probe, startup](runtime::Runtime owned, CaptureStatusSender sender, StopFlag stop,
                            std::shared_ptr<StreamContext> context) {
        const auto& status = startup.status;
        probe->ran = true;
        {
            auto runtime = std::move(owned);
            std::this_thread::sleep_for(startup.before);
            const bool ready = status && *status;
            // Advanced before ready goes out, so the opener sees it as soon as it returns.
            if (ready) context->rtp_timestamp.fetch_add(context->timestamp_step);
            if (status) (void)sender.send(*status);
            std::this_thread::sleep_for(startup.after);
            while (ready && !stop->load()) std::this_thread::sleep_for(1ms);
        }
        probe->ended_at = std::chrono::steady_clock::now();
        probe->ended = true;
    };
}

TEST(NativeStreamTest, StartupErrorIsGivenOnlyAfterTheCaptureThreadEnded) {
    auto probe = std::make_shared<Probe>();
    const auto opened = open_native_stream(
        {.capture_body = scripted_capture(probe, {std::unexpected("capture broke"), 0ms, 300ms})});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "capture broke");
    EXPECT_TRUE(probe->ended);
}

TEST(NativeStreamTest, ThreadEndingWithoutStatusIsNotReadyAtOnce) {
    auto probe = std::make_shared<Probe>();
    const auto opened = open_native_stream({.capture_body = scripted_capture(probe, {})});
    const auto returned = std::chrono::steady_clock::now();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Windows screen capture did not become ready.");
    // Counted from the thread's end, so that a slow start (the first GStreamer load of the
    // process among it) is not mistaken for waiting out the three seconds.
    EXPECT_LT(returned - probe->ended_at.load(), 2s);
}

TEST(NativeStreamTest, SilentThreadIsStoppedAfterThreeSeconds) {
    auto probe = std::make_shared<Probe>();
    // Starts for longer than the wait, then reports ready into a slot that nobody reads.
    const auto opened =
        open_native_stream({.capture_body = scripted_capture(probe, {CaptureStatus{}, 3500ms})});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Windows screen capture did not become ready.");
    EXPECT_TRUE(probe->ended);
}

TEST(NativeStreamTest, ThrowingThreadCountsAsEnded) {
    const auto opened =
        open_native_stream({.capture_body = [](runtime::Runtime, CaptureStatusSender, StopFlag,
                                               std::shared_ptr<StreamContext>) {
            throw std::runtime_error("fatal");
        }});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Windows screen capture did not become ready.");
}

TEST(NativeStreamTest, RefusedThreadGivesItsOwnText) {
    auto probe = std::make_shared<Probe>();
    const auto opened =
        open_native_stream({.capture_body = scripted_capture(probe, {CaptureStatus{}}),
                            .launch_thread = [](std::move_only_function<void()>) -> std::thread {
                                throw std::system_error(std::make_error_code(
                                    std::errc::resource_unavailable_try_again));
                            }});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Lintova could not start its screen capture thread.");
    EXPECT_FALSE(probe->ran);
}

TEST(NativeStreamTest, DestroyingTheStreamEndsItsCaptureThread) {
    auto probe = std::make_shared<Probe>();
    {
        auto opened =
            open_native_stream({.capture_body = scripted_capture(probe, {CaptureStatus{}})});
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_NE(opened->offer_sdp.find("m=video"), std::string::npos);
        EXPECT_FALSE(probe->ended);
    }
    EXPECT_TRUE(probe->ended);
}

TEST(NativeStreamTest, StreamsInARowHaveTheirOwnContextAndCounter) {
    auto first_probe = std::make_shared<Probe>();
    auto second_probe = std::make_shared<Probe>();
    auto first =
        open_native_stream({.capture_body = scripted_capture(first_probe, {CaptureStatus{}})});
    ASSERT_TRUE(first) << first.error();
    auto second =
        open_native_stream({.capture_body = scripted_capture(second_probe, {CaptureStatus{}})});
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(&first->stream.context(), &second->stream.context());
    EXPECT_NE(first->stream.context().peer, second->stream.context().peer);
    // Each scripted thread advanced its own counter once from 0.
    EXPECT_EQ(first->stream.context().rtp_timestamp.load(), rtp_timestamp_step);
    EXPECT_EQ(second->stream.context().rtp_timestamp.load(), rtp_timestamp_step);
}

TEST(NativeStreamTest, AnswerThatIsNotSdpKeepsTheStreamUsable) {
    auto probe = std::make_shared<Probe>();
    auto opened = open_native_stream({.capture_body = scripted_capture(probe, {CaptureStatus{}})});
    ASSERT_TRUE(opened) << opened.error();
    const auto applied = apply_native_answer(opened->stream, "not sdp");
    ASSERT_FALSE(applied);
    EXPECT_FALSE(applied.error().empty());
}

TEST(NativeStreamTest, AnswerToAStreamWhoseCaptureThreadEndedGivesAText) {
    auto probe = std::make_shared<Probe>();
    // Ready, then ends on its own and takes the runtime down with it.
    auto opened = open_native_stream(
        {.capture_body = [probe](runtime::Runtime owned, CaptureStatusSender sender, StopFlag,
                                 std::shared_ptr<StreamContext>) {
            {
                auto runtime = std::move(owned);
                (void)sender.send({});
            }
            probe->ended = true;
            probe->ended.notify_all();
        }});
    ASSERT_TRUE(opened) << opened.error();
    probe->ended.wait(false);
    const auto applied = apply_native_answer(opened->stream, "v=0\r\n");
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with("native WebRTC runtime: ")) << applied.error();
}

}  // namespace
}  // namespace lintova::native_stream
