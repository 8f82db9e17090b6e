#include "src/native_stream/capture_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/dxgi/scripted_backend.h"
#include "src/native_stream/i420_conversion.h"
#include "tests/support/eventually.h"
#include "tests/support/h264_decoder.h"

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;
using dxgi::scripted::Call;
using dxgi::scripted::FrameStep;
using dxgi::scripted::MachineDescription;
using dxgi::scripted::OutputDescription;
using dxgi::scripted::ScriptedMachine;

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
    void start(MachineDescription description) {
        machine_.emplace(std::move(description));
        launch();
    }

    void launch() {
        auto stream_runtime = runtime::Runtime::create();
        ASSERT_TRUE(stream_runtime);
        stream_handle_.emplace(stream_runtime->handle());
        auto [frame_tx, frame_rx] = make_frame_channel(reader_.handle());
        frames_.emplace(std::move(frame_rx));
        context_ =
            std::make_shared<StreamContext>(stream_runtime->handle(), nullptr,
                                            runtime::Notify(reader_.handle()), std::move(frame_tx));
        auto [status_tx, status_rx] = runtime::make_oneshot<CaptureStatus>();
        status_.emplace(std::move(status_rx));
        thread_ = std::thread(capture_thread_main, std::move(*stream_runtime), std::move(status_tx),
                              stop_, context_);
    }

    std::optional<CaptureStatus> status() { return status_->receive_within(5000ms); }

    void stop_and_join() {
        stop_->store(true);
        if (thread_.joinable()) thread_.join();
    }

    // Once the thread has ended, the test's context holds the channel's last sending end:
    // releasing it must end the channel with no frame left.
    bool channel_ends_empty() {
        EXPECT_EQ(context_.use_count(), 1);
        context_.reset();
        return !next_frame();
    }

    std::optional<FramePackets> next_frame() {
        return reader_.handle().block_on((*frames_).recv());
    }

    void push_images(std::size_t count, std::size_t bytes) {
        for (std::size_t i = 0; i < count; ++i)
            machine_->push_frame(0, 0,
                                 FrameStep::with_image(std::vector<std::uint8_t>(
                                     bytes, static_cast<std::uint8_t>(40 * i))));
    }

    std::size_t acquisitions() const {
        const auto calls = machine_->calls();
        return std::count(calls.begin(), calls.end(), "AcquireNextFrame");
    }

    // Waits until the thread has asked for a frame `more` further times.
    void wait_for_acquisitions(std::size_t more) {
        const std::size_t target = acquisitions() + more;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (acquisitions() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(acquisitions(), target);
    }

    void TearDown() override {
        stop_and_join();
        // The thread ended, so the stream's runtime is gone and the context is ours alone.
        if (stream_handle_)
            EXPECT_THROW(stream_handle_->block_on([]() -> runtime::Task<void> { co_return; }()),
                         std::runtime_error);
        if (context_) EXPECT_EQ(context_.use_count(), 1);
    }

    runtime::Runtime reader_ = *runtime::Runtime::create();
    std::optional<ScriptedMachine> machine_;
    std::optional<runtime::Handle> stream_handle_;
    std::optional<FrameReceiver> frames_;
    std::optional<runtime::OneshotReceiver<CaptureStatus>> status_;
    StopFlag stop_ = make_stop_flag();
    std::shared_ptr<StreamContext> context_;
    std::thread thread_;
};

TEST_F(CaptureThreadTest, ReportsReadyThenSendsFramesInTimestampOrder) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(3, 64 * 32 * 4);
    std::vector<std::uint32_t> timestamps;
    for (int i = 0; i < 3; ++i) {
        auto frame = next_frame();
        ASSERT_TRUE(frame);
        if (i == 0) EXPECT_FALSE(frame->packets.empty());
        timestamps.push_back(frame->timestamp);
    }
    EXPECT_EQ(timestamps, (std::vector<std::uint32_t>{0, 6000, 12000}));
}

// The frame's Annex-B access unit, put back together from its RTP payloads.
std::vector<std::uint8_t> access_unit(const FramePackets& frame) {
    constexpr std::uint8_t fu_a = 28, start_bit = 0x80;
    std::vector<std::uint8_t> bytes;
    for (const RtpPayload& payload : frame.packets) {
        const auto& data = payload.data;
        const bool fragment = (data[0] & 0x1F) == fu_a;
        if (!fragment || (data[1] & start_bit)) bytes.insert(bytes.end(), {0, 0, 0, 1});
        if (!fragment) {
            bytes.insert(bytes.end(), data.begin(), data.end());
            continue;
        }
        if (data[1] & start_bit) bytes.push_back((data[0] & 0xE0) | (data[1] & 0x1F));
        bytes.insert(bytes.end(), data.begin() + 2, data.end());
    }
    return bytes;
}

// A colour of its own for every pixel, so that a row or column read from the wrong place
// changes most of the picture.
std::array<std::uint8_t, 4> pattern_pixel(std::size_t x, std::size_t y) {
    const std::uint32_t h =
        static_cast<std::uint32_t>((x * 73856093) ^ (y * 19349663)) * 2654435761u;
    return {static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
            static_cast<std::uint8_t>(h >> 8), 0xFF};
}

// Rows of `pitch` bytes; the padding bytes are white.
std::vector<std::uint8_t> pattern_image(std::size_t width, std::size_t height, std::size_t pitch) {
    std::vector<std::uint8_t> image(pitch * height, 0xFF);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            std::ranges::copy(pattern_pixel(x, y), image.begin() + y * pitch + x * 4);
    return image;
}

double mean_difference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

TEST_F(CaptureThreadTest, CropsOddSizesAndReadsPaddedRows) {
    constexpr std::size_t pitch = 65 * 4 + 28;
    start(one_display(65, 33, pitch));
    ASSERT_EQ(status(), CaptureStatus{});
    machine_->push_frame(0, 0, FrameStep::with_image(pattern_image(65, 33, pitch)));
    auto frame = next_frame();
    ASSERT_TRUE(frame);
    test::H264Decoder decoder;
    std::vector<test::DecodedPicture> decoded;
    ASSERT_TRUE(decoder.decode(access_unit(*frame), decoded));
    ASSERT_EQ(decoded.size(), 1u);
    const auto expected = bgra_to_i420({pattern_image(64, 32, 64 * 4), 64 * 4}, 64, 32);
    ASSERT_TRUE(expected);
    const auto& picture = decoded.front();
    ASSERT_EQ(picture.width, 64u);
    ASSERT_EQ(picture.height, 32u);
    // The encoder is lossy; a shift by one pixel or row of this pattern differs by far more.
    EXPECT_LT(mean_difference(picture.y, expected->y()), 8.0);
    EXPECT_LT(mean_difference(picture.u, expected->u()), 8.0);
    EXPECT_LT(mean_difference(picture.v, expected->v()), 8.0);
}

TEST_F(CaptureThreadTest, StopFlagEndsTheLoop) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    stop_and_join();
    EXPECT_TRUE(channel_ends_empty());
}

TEST_F(CaptureThreadTest, StopSetDuringStartUpStillSendsTheStatus) {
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
    wait_for_acquisitions(3);
    stop_and_join();
    EXPECT_TRUE(channel_ends_empty());
}

TEST_F(CaptureThreadTest, FullChannelHoldsTheThreadBackWithoutLosingFrames) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(12, 64 * 32 * 4);
    // Eight frames fill the channel; the ninth waits in the send. Counted by the images taken,
    // not by calls: an acquisition already under way when the images arrive takes the first.
    const auto taken = [&] { return 12 - machine_->queued_frames(0, 0); };
    EXPECT_TRUE(test::eventually(10s, [&] { return taken() == 9; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(taken(), 9u);
    for (std::uint32_t i = 0; i < 12; ++i) {
        auto frame = next_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->timestamp, 6000 * i);
    }
}

TEST_F(CaptureThreadTest, CaptureErrorsAreRetriedWithTheSameCapturer) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    machine_->fail(Call::AcquireNextFrame, dxgi::DXGI_ERROR_SESSION_DISCONNECTED);
    wait_for_acquisitions(3);
    machine_->succeed(Call::AcquireNextFrame);
    push_images(1, 64 * 32 * 4);
    auto frame = next_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->timestamp, 0u);
    const auto calls = machine_->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DuplicateOutput"), 1);
}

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
    EXPECT_TRUE(carries_idr_slice(*first));
    auto second = next_frame();
    ASSERT_TRUE(second);
    EXPECT_FALSE(carries_idr_slice(*second));

    *context_->keyframe_requested = true;
    auto answer = next_frame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->timestamp, 12000u);
    EXPECT_TRUE(carries_idr_slice(*answer));
    EXPECT_FALSE(*context_->keyframe_requested);
}

TEST_F(CaptureThreadTest, KeyframeRequestsComeAtMostOnceIn300Milliseconds) {
    start(one_display(64, 32));
    ASSERT_EQ(status(), CaptureStatus{});
    push_images(1, 64 * 32 * 4);
    ASSERT_TRUE(next_frame());
    // Taken before the thread can answer, so that the answer's delivery counts for nothing.
    const auto first_request = std::chrono::steady_clock::now();
    *context_->keyframe_requested = true;
    ASSERT_TRUE(next_frame());
    *context_->keyframe_requested = true;
    auto second = next_frame();
    ASSERT_TRUE(second);
    EXPECT_TRUE(carries_idr_slice(*second));
    EXPECT_GE(std::chrono::steady_clock::now() - first_request, 300ms);
}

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
    machine_.emplace(failure.machine);
    if (failure.failing_call)
        machine_->fail(*failure.failing_call, static_cast<dxgi::HRESULT>(0x80070005));
    launch();
    EXPECT_EQ(status(), CaptureStatus(std::unexpected(failure.message)));
    thread_.join();
    EXPECT_TRUE(channel_ends_empty());
    EXPECT_EQ(machine_->live_objects(), 0);
}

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
