#include "src/native_stream/native_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;

// What a scripted capture thread saw and did, shared with the test.
struct Probe {
    std::atomic<bool> ended = false;
    std::atomic<bool> ran = false;
    std::atomic<bool> saw_stop = false;
};

// How a scripted capture thread starts: the status it sends (or none), and how long it takes
// after sending it.
struct Startup {
    std::optional<CaptureStatus> status;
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
            const bool ready = status && *status;
            // Advanced before ready goes out, so the opener sees it as soon as it returns.
            if (ready) context->rtp_timestamp.fetch_add(context->timestamp_step);
            if (status) (void)sender.send(*status);
            std::this_thread::sleep_for(startup.after);
            while (ready && !stop->load()) std::this_thread::sleep_for(1ms);
        }
        probe->ended = true;
    };
}

TEST(NativeStreamTest, StartupErrorIsGivenOnlyAfterTheCaptureThreadEnded) {
    auto probe = std::make_shared<Probe>();
    const auto opened = open_native_stream(
        {.capture_body = scripted_capture(probe, {std::unexpected("capture broke"), 300ms})});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "capture broke");
    EXPECT_TRUE(probe->ended);
}

// What opening a stream gives once it returns, or nothing while it still waits after a generous
// bound. Detached, so a wait that never ends fails the test instead of hanging it.
std::optional<std::expected<OpenedNativeStream, std::string>> open_on_a_thread(
    StreamStarters starters) {
    auto outcome = std::make_shared<std::promise<std::expected<OpenedNativeStream, std::string>>>();
    auto opened = outcome->get_future();
    std::thread([starters = std::move(starters), outcome] {
        outcome->set_value(open_native_stream(starters));
    }).detach();
    if (opened.wait_for(60s) != std::future_status::ready) return std::nullopt;
    return opened.get();
}

TEST(NativeStreamTest, ThreadEndingWithoutStatusIsNotReadyAtOnce) {
    auto probe = std::make_shared<Probe>();
    // A limit that never passes: only the thread's end can end this wait.
    auto opened = open_on_a_thread(
        {.capture_body = scripted_capture(probe, {}),
         .await_status = [](CaptureStatusReceiver& status, std::chrono::milliseconds) {
             return status.receive_within(std::chrono::hours(1));
         }});
    ASSERT_TRUE(opened) << "still waiting for a status after the capture thread had ended";
    ASSERT_FALSE(*opened);
    EXPECT_EQ(opened->error(), "Windows screen capture did not become ready.");
}

TEST(NativeStreamTest, SilentThreadIsStoppedAfterThreeSeconds) {
    auto probe = std::make_shared<Probe>();
    std::vector<std::chrono::milliseconds::rep> limits_ms;
    // Still starting when the wait ends; reports ready once stopped, into a slot nobody reads.
    // Its own bound only keeps a stream that never stops it from hanging the test.
    const auto opened = open_native_stream(
        {.capture_body =
             [probe](runtime::Runtime owned, CaptureStatusSender sender, StopFlag stop,
                     std::shared_ptr<StreamContext>) {
                 {
                     auto runtime = std::move(owned);
                     const auto give_up = std::chrono::steady_clock::now() + 60s;
                     while (!stop->load() && std::chrono::steady_clock::now() < give_up)
                         std::this_thread::sleep_for(1ms);
                     probe->saw_stop = stop->load();
                     (void)sender.send(CaptureStatus{});
                 }
                 probe->ended = true;
             },
         // The thread stays silent, so nothing comes before the limit passes.
         .await_status =
             [&limits_ms](CaptureStatusReceiver& status, std::chrono::milliseconds limit) {
                 limits_ms.push_back(limit.count());
                 return status.receive_within(0ms);
             }});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Windows screen capture did not become ready.");
    EXPECT_EQ(limits_ms, std::vector<std::chrono::milliseconds::rep>{3000});
    EXPECT_TRUE(probe->saw_stop) << "the thread was never told to stop";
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
    EXPECT_EQ(applied.error(), "failed to parse SDP: line 1 is not of the form <type>=<value>");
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
