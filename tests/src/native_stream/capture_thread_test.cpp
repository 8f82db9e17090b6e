/*
 * Runs capture_thread_main on its own thread against a scripted DXGI machine and checks what it
 * reports and sends. The fixture hands the thread a stream runtime, a oneshot for its start-up
 * status, a shared stop flag and a StreamContext whose frame channel is read on the test's own
 * runtime. A test waits for the status first, then pushes images into the machine and reads the
 * packetized frames, counting the machine's logged calls to see how far the thread got. A failed
 * start-up must send its message, end the thread and release every scripted object; stopping must
 * leave the channel closed and empty.
 */
#include "src/native_stream/capture_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dxgi/scripted_backend.h"

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;
using dxgi::scripted::Call;
using dxgi::scripted::FrameStep;
using dxgi::scripted::MachineDescription;
using dxgi::scripted::OutputDescription;
using dxgi::scripted::ScriptedMachine;

// One output whose desktop runs from 0,0 to the given width and height, with the given row pitch
// in bytes.
MachineDescription one_display(dxgi::LONG width, dxgi::LONG height, dxgi::INT pitch = 0) {
    OutputDescription output;
    output.desktop_coordinates = {0, 0, width, height};
    output.pitch = pitch;
    return {{{{output}}}};
}

// A capture thread on a scripted machine. Frames are read on a runtime of the test's own, so
// they stay readable after the thread has shut the stream's runtime down.
class CaptureThreadTest : public testing::Test {
  protected:
    // The machine must exist before launch, since the thread uses it from its first call.
    void start(MachineDescription description) {
        machine_.emplace(std::move(description));
        launch();
    }

    void launch() {
        // The thread takes this runtime over by move; stream_handle_ keeps a handle so TearDown
        // can check that the runtime was shut down.
        auto stream_runtime = runtime::Runtime::create();
        ASSERT_TRUE(stream_runtime);
        stream_handle_.emplace(stream_runtime->handle());
        // The receiving end lives on reader_, so frames stay readable after the stream runtime is
        // gone.
        auto [frame_tx, frame_rx] = make_frame_channel(reader_.handle());
        frames_.emplace(std::move(frame_rx));
        // The fixture holds one reference to the context and the thread another;
        // channel_ends_empty and TearDown rely on the thread dropping its own.
        context_ =
            std::make_shared<StreamContext>(stream_runtime->handle(), nullptr,
                                            runtime::Notify(reader_.handle()), std::move(frame_tx));
        auto [status_tx, status_rx] = runtime::make_oneshot<CaptureStatus>();
        status_.emplace(std::move(status_rx));
        thread_ = std::thread(capture_thread_main, std::move(*stream_runtime), std::move(status_tx),
                              stop_, context_);
    }

    // Waits up to five seconds for the thread's start-up status.
    std::optional<CaptureStatus> status() { return status_->receive_within(5000ms); }

    void stop_and_join() {
        // Setting the flag asks the loop to end; the joinable check covers tests that already
        // joined the thread.
        stop_->store(true);
        if (thread_.joinable()) thread_.join();
    }

    // Once the thread has ended, the test's context holds the channel's last sending end:
    // releasing it must end the channel with no frame left.
    bool channel_ends_empty() {
        // A single owner left means the thread has released its context and with it its sending
        // end.
        EXPECT_EQ(context_.use_count(), 1);
        context_.reset();
        // Dropping the last sender closes the channel, so recv gives nothing once it is drained.
        return !next_frame();
    }

    std::optional<FramePackets> next_frame() {
        return reader_.handle().block_on((*frames_).recv());
    }

    void push_images(std::size_t count, std::size_t bytes) {
        // Each image is filled with 40 times its index, wrapping at 256, so all twelve images the
        // tests push differ.
        for (std::size_t i = 0; i < count; ++i)
            machine_->push_frame(0, 0,
                                 FrameStep::with_image(std::vector<std::uint8_t>(
                                     bytes, static_cast<std::uint8_t>(40 * i))));
    }

    // Counts by name every call the machine has logged so far.
    std::size_t calls_to(const std::string& name) const {
        const auto calls = machine_->calls();
        return std::count(calls.begin(), calls.end(), name);
    }

    std::size_t acquisitions() const { return calls_to("AcquireNextFrame"); }

    // Waits until the thread has made `total` calls to `name` in all.
    void wait_for_calls(const std::string& name, std::size_t total) {
        // Polls every millisecond for up to ten seconds, then fails the test if the total was not
        // reached.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (calls_to(name) < total && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(calls_to(name), total);
    }

    // Waits until the thread has asked for a frame `more` further times.
    void wait_for_acquisitions(std::size_t more) {
        wait_for_calls("AcquireNextFrame", acquisitions() + more);
    }

    void TearDown() override {
        stop_and_join();
        // The thread ended, so the stream's runtime is gone and the context is ours alone.
        if (stream_handle_)
            EXPECT_THROW(stream_handle_->block_on([]() -> runtime::Task<void> { co_return; }()),
                         std::runtime_error);
        if (context_) EXPECT_EQ(context_.use_count(), 1);
    }

    // Declared first, so it outlives the receiver and context below, which use its handle.
    runtime::Runtime reader_ = *runtime::Runtime::create();
    std::optional<ScriptedMachine> machine_;
    std::optional<runtime::Handle> stream_handle_;
    std::optional<FrameReceiver> frames_;
    std::optional<runtime::OneshotReceiver<CaptureStatus>> status_;
    StopFlag stop_ = make_stop_flag();
    std::shared_ptr<StreamContext> context_;
    // Destroyed first; TearDown joins it, since destroying a joinable std::thread ends the
    // program.
    std::thread thread_;
};

TEST_F(CaptureThreadTest, ReportsReadyThenSendsFramesInTimestampOrder) {
    start(one_display(64, 32));
    // A status equal to a default CaptureStatus means the thread started.
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(3, 64 * 32 * 4);
    std::vector<std::uint32_t> timestamps;
    for (int i = 0; i < 3; ++i) {
        auto frame = next_frame();
        ASSERT_TRUE(frame);
        if (i == 0) EXPECT_FALSE(frame->packets.empty());
        timestamps.push_back(frame->timestamp);
    }
    // Each frame is stamped 6000 above the one before, starting at 0.
    EXPECT_EQ(timestamps, (std::vector<std::uint32_t>{0, 6000, 12000}));
}

TEST_F(CaptureThreadTest, CropsOddSizesAndReadsPaddedRows) {
    // Rows are 65 * 4 + 28 = 288 bytes apart, 28 more than the pixels fill, and both sides are
    // odd.
    start(one_display(65, 33, 65 * 4 + 28));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(1, (65 * 4 + 28) * 33);
    auto frame = next_frame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->packets.empty());
}

TEST_F(CaptureThreadTest, StopFlagEndsTheLoop) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    // Stopping before any frame leaves nothing in the channel.
    stop_and_join();
    EXPECT_TRUE(channel_ends_empty());
}

TEST_F(CaptureThreadTest, StopSetDuringStartUpStillSendsTheStatus) {
    // The flag is set before the thread starts, yet the thread must still report its status before
    // ending.
    stop_->store(true);
    start(one_display(64, 32));
    EXPECT_EQ(status(), CaptureStatus{});
    thread_.join();
    EXPECT_TRUE(channel_ends_empty());
}

TEST_F(CaptureThreadTest, DisplayBeyondTheEncoderLimitIsReadyButSendsNothing) {
    start(one_display(5120, 1440));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(2, 5120 * 1440 * 4);
    // Three further acquisitions cover the two pushed images and at least one poll after them, so
    // both were taken before the stop.
    wait_for_acquisitions(3);
    stop_and_join();
    EXPECT_TRUE(channel_ends_empty());
}

TEST_F(CaptureThreadTest, FullChannelHoldsTheThreadBackWithoutLosingFrames) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    // Only an acquisition that got an image maps it: polls of the empty desktop do not count,
    // while the images are counted from before the push, however soon the thread takes them.
    const std::size_t before = calls_to("MapDesktopSurface");
    push_images(12, 64 * 32 * 4);
    // Eight frames fill the channel; the ninth waits in the send.
    wait_for_calls("MapDesktopSurface", before + 9);
    std::this_thread::sleep_for(100ms);
    // After 100 ms there is still no tenth mapping: the thread is held in the send.
    EXPECT_EQ(calls_to("MapDesktopSurface"), before + 9);
    // All twelve arrive in order, stamped 0, 6000 and so on up to 66000, so none was dropped.
    for (std::uint32_t i = 0; i < 12; ++i) {
        auto frame = next_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->timestamp, 6000 * i);
    }
}

TEST_F(CaptureThreadTest, CaptureErrorsAreRetriedWithTheSameCapturer) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    // Every acquisition fails until succeed is called, and the thread keeps polling through the
    // errors.
    machine_->fail(Call::AcquireNextFrame, dxgi::DXGI_ERROR_SESSION_DISCONNECTED);
    wait_for_acquisitions(3);
    machine_->succeed(Call::AcquireNextFrame);
    push_images(1, 64 * 32 * 4);
    auto frame = next_frame();
    ASSERT_TRUE(frame);
    // Timestamp 0 shows that the failed acquisitions sent no frame.
    EXPECT_EQ(frame->timestamp, 0u);
    const auto calls = machine_->calls();
    // A single DuplicateOutput call means the capturer was never rebuilt.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DuplicateOutput"), 1);
}

// Finds an IDR slice, type 5 in the low five bits, either as a whole unit or as the type a type 28
// fragment carries in its second byte.
bool carries_idr_slice(const FramePackets& frame) {
    constexpr std::uint8_t idr_slice = 5, fu_a = 28;
    return std::any_of(frame.packets.begin(), frame.packets.end(), [](const RtpPayload& p) {
        const std::uint8_t type = p.data[0] & 0x1F;
        return type == idr_slice || (type == fu_a && (p.data[1] & 0x1F) == idr_slice);
    });
}

TEST_F(CaptureThreadTest, KeyframeRequestReencodesTheUnchangedPictureAsIdr) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(2, 64 * 32 * 4);
    auto first = next_frame();
    ASSERT_TRUE(first);
    // The first frame opens with an IDR and the second does not.
    EXPECT_TRUE(carries_idr_slice(*first));
    auto second = next_frame();
    ASSERT_TRUE(second);
    EXPECT_FALSE(carries_idr_slice(*second));

    *context_->keyframe_requested = true;
    // No new image is pushed, so the frame that answers the request re-encodes the last picture,
    // stamped as the third frame, 12000.
    auto answer = next_frame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->timestamp, 12000u);
    EXPECT_TRUE(carries_idr_slice(*answer));
    // The thread clears the request once it has answered it.
    EXPECT_FALSE(*context_->keyframe_requested);
}

TEST_F(CaptureThreadTest, KeyframeRequestsComeAtMostOnceIn300Milliseconds) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(1, 64 * 32 * 4);
    ASSERT_TRUE(next_frame());
    // The thread takes the first request after it was made, so the second answer cannot come
    // sooner than 300 ms after this, however long the first one took to arrive.
    const auto first_request = std::chrono::steady_clock::now();
    *context_->keyframe_requested = true;
    ASSERT_TRUE(next_frame());
    *context_->keyframe_requested = true;
    // The second request, made at once, may only be answered 300 ms after the first was made.
    auto second = next_frame();
    ASSERT_TRUE(second);
    EXPECT_TRUE(carries_idr_slice(*second));
    EXPECT_GE(std::chrono::steady_clock::now() - first_request, 300ms);
}

// One start-up failure case: the machine, the call made to fail if any, and the message the status
// must carry.
struct StartupFailure {
    std::string name;
    MachineDescription machine;
    std::optional<Call> failing_call;
    std::string message;
    friend void PrintTo(const StartupFailure& f, std::ostream* os) { *os << f.name; }
};

class CaptureStartupFailureTest : public CaptureThreadTest,
                                  public testing::WithParamInterface<StartupFailure> {};

TEST_P(CaptureStartupFailureTest, SendsItsMessageAndEnds) {
    const StartupFailure& failure = GetParam();
    // The machine is built here rather than by start, so the failure is set before the thread
    // runs.
    machine_.emplace(failure.machine);
    if (failure.failing_call)
        machine_->fail(*failure.failing_call, static_cast<dxgi::HRESULT>(0x80070005));
    launch();
    EXPECT_EQ(status(), CaptureStatus(std::unexpected(failure.message)));
    thread_.join();
    EXPECT_TRUE(channel_ends_empty());
    // No scripted object may outlive a failed start-up.
    EXPECT_EQ(machine_->live_objects(), 0);
}

// No adapter or no factory gives the desktop message, a failing device or refused duplication the
// start message, and an output one pixel wide, one pixel high or empty gives no shareable display.
INSTANTIATE_TEST_SUITE_P(
    Steps, CaptureStartupFailureTest,
    testing::Values(StartupFailure{"no_adapter", MachineDescription{}, std::nullopt,
                                   desktop_unavailable_message},
                    StartupFailure{"no_factory", one_display(64, 32), Call::CreateDXGIFactory1,
                                   desktop_unavailable_message},
                    StartupFailure{"no_device", one_display(64, 32), Call::D3D11CreateDevice,
                                   capture_start_failed_message},
                    StartupFailure{"duplication_refused", one_display(64, 32),
                                   Call::DuplicateOutput, capture_start_failed_message},
                    StartupFailure{"one_pixel_wide", one_display(1, 32), std::nullopt,
                                   no_shareable_display_message},
                    StartupFailure{"one_pixel_high", one_display(64, 1), std::nullopt,
                                   no_shareable_display_message},
                    StartupFailure{"empty", one_display(0, 0), std::nullopt,
                                   no_shareable_display_message}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lintova::native_stream
