/*
 * Tests the desktop duplication capturer on a scripted DXGI machine, run once for outputs that map
 * their surface in system memory and once for outputs that need a staging texture copy. The tests
 * cover size, dropping the image ready at opening, WouldBlock when nothing changed, the order in
 * which a frame is handed back before the next is acquired, sticky access loss, release order,
 * frame length from the row pitch, and how each failing call maps to an error kind and then
 * recovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "capture/desktop_capture.h"
#include "platform/dxgi/scripted_backend.h"
#include "tests/support/open_primary_capturer.h"

namespace lintova::capture {
namespace {

using dxgi::scripted::Call;
using dxgi::scripted::FrameStep;
using dxgi::scripted::OutputDescription;
using dxgi::scripted::ScriptedMachine;

constexpr int kWidth = 8;
constexpr int kHeight = 4;

OutputDescription output_with(bool system_memory, dxgi::INT pitch = 0) {
    OutputDescription output;
    // The output sits at 100,50, so width and height come from coordinate differences: 8 and 4.
    output.desktop_coordinates = {100, 50, 100 + kWidth, 50 + kHeight};
    output.system_memory = system_memory;
    // Pitch 0 gives rows of width times four bytes, as the length cases below show.
    output.pitch = pitch;
    return output;
}

std::vector<std::uint8_t> image_of(std::size_t length, std::uint8_t first) {
    std::vector<std::uint8_t> image(length);
    // Bytes count up from first, wrapping at 256, so data[0] tells which image arrived.
    std::iota(image.begin(), image.end(), first);
    return image;
}

std::vector<std::string> only(const std::vector<std::string>& calls,
                              const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept), [&](const auto& call) {
        return std::find(names.begin(), names.end(), call) != names.end();
    });
    return kept;
}

class DuplicationCapturerTest : public testing::TestWithParam<bool> {
  protected:
    // The test parameter picks system memory; the machine has one adapter with one output and
    // exists before each test opens a capturer.
    explicit DuplicationCapturerTest(dxgi::INT pitch = 0)
        : machine_({{{{output_with(GetParam(), pitch)}}}}) {}

    DesktopCapturer open() { return test::open_primary_capturer(); }

    void push_image(std::vector<std::uint8_t> image) {
        machine_.push_frame(0, 0, FrameStep::with_image(std::move(image)));
    }

    ScriptedMachine machine_;
};

TEST_P(DuplicationCapturerTest, SizeComesFromDesktopCoordinates) {
    DesktopCapturer capturer = open();
    EXPECT_EQ(capturer.width, kWidth);
    EXPECT_EQ(capturer.height, kHeight);
    EXPECT_EQ(capturer.capturer.system_memory, GetParam());
}

TEST_P(DuplicationCapturerTest, ImageReadyAtOpeningIsDiscarded) {
    // An image already queued when the capturer opens is dropped, so the first call reports
    // WouldBlock and only the image pushed afterwards is delivered.
    push_image(image_of(kWidth * 4 * kHeight, 1));
    DesktopCapturer capturer = open();
    auto frame = next_frame(capturer);
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error(), CaptureErrorKind::WouldBlock);

    const auto image = image_of(kWidth * 4 * kHeight, 7);
    push_image(image);
    frame = next_frame(capturer);
    ASSERT_TRUE(frame.has_value());
    // The delivered bytes equal the pushed image exactly, length included.
    EXPECT_EQ(std::vector<std::uint8_t>(frame->data, frame->data + frame->length), image);
}

TEST_P(DuplicationCapturerTest, NothingNewIsWouldBlockAndImagesKeepComing) {
    DesktopCapturer capturer = open();
    push_image(image_of(kWidth * 4 * kHeight, 1));
    machine_.push_frame(0, 0, FrameStep::no_change());
    push_image(image_of(kWidth * 4 * kHeight, 2));
    // Each image comes through once; a no-change step and an empty queue both read as WouldBlock.
    EXPECT_EQ(next_frame(capturer).value().data[0], 1);
    EXPECT_EQ(next_frame(capturer).error(), CaptureErrorKind::WouldBlock);
    EXPECT_EQ(next_frame(capturer).value().data[0], 2);
    EXPECT_EQ(next_frame(capturer).error(), CaptureErrorKind::WouldBlock);
}

TEST_P(DuplicationCapturerTest, FrameIsGivenBackBeforeTheNextIsAcquired) {
    DesktopCapturer capturer = open();
    push_image(image_of(kWidth * 4 * kHeight, 1));
    push_image(image_of(kWidth * 4 * kHeight, 2));
    ASSERT_TRUE(next_frame(capturer).has_value());
    machine_.clear_calls();
    ASSERT_TRUE(next_frame(capturer).has_value());
    // Before the second acquire the previous frame is undone: system memory unmaps the desktop
    // surface, staging unmaps and destroys its texture, and ReleaseFrame comes just before
    // AcquireNextFrame.
    const std::vector<std::string> expected =
        GetParam()
            ? std::vector<std::string>{"UnMapDesktopSurface", "ReleaseFrame", "AcquireNextFrame"}
            : std::vector<std::string>{"Unmap", "destroy staging texture", "ReleaseFrame",
                                       "AcquireNextFrame"};
    EXPECT_EQ(only(machine_.calls(), {"UnMapDesktopSurface", "Unmap", "destroy staging texture",
                                      "ReleaseFrame", "AcquireNextFrame"}),
              expected);
}

TEST_P(DuplicationCapturerTest, AfterAccessLostEveryCallIsConnectionReset) {
    DesktopCapturer capturer = open();
    // Access loss is sticky: even with an image queued behind it, every later call reports
    // ConnectionReset.
    machine_.push_frame(0, 0, FrameStep::access_lost());
    push_image(image_of(kWidth * 4 * kHeight, 1));
    for (int call = 0; call < 3; ++call) {
        auto frame = next_frame(capturer);
        ASSERT_FALSE(frame.has_value());
        EXPECT_EQ(frame.error(), CaptureErrorKind::ConnectionReset);
    }
}

TEST_P(DuplicationCapturerTest, ReleaseDropsSurfaceThenDuplicationDeviceAndContext) {
    DesktopCapturer capturer = open();
    push_image(image_of(kWidth * 4 * kHeight, 1));
    ASSERT_TRUE(next_frame(capturer).has_value());
    machine_.clear_calls();
    release_duplication(capturer);
    std::vector<std::string> expected = {"destroy duplication", "destroy device",
                                         "destroy context"};
    // Staging outputs first unmap and destroy the last frame's texture; then duplication, device
    // and context go, leaving nothing alive.
    if (!GetParam()) expected.insert(expected.begin(), {"Unmap", "destroy staging texture"});
    EXPECT_EQ(only(machine_.calls(), {"Unmap", "destroy staging texture", "destroy duplication",
                                      "destroy device", "destroy context"}),
              expected);
    EXPECT_EQ(machine_.live_objects(), 0);
}

TEST_P(DuplicationCapturerTest, DroppingTheCapturerReleasesEverything) {
    {
        DesktopCapturer capturer = open();
        push_image(image_of(kWidth * 4 * kHeight, 1));
        ASSERT_TRUE(next_frame(capturer).has_value());
    }
    // Destroying a capturer that still holds a frame leaves no live objects.
    EXPECT_EQ(machine_.live_objects(), 0);
}

INSTANTIATE_TEST_SUITE_P(SystemMemoryAndStaging, DuplicationCapturerTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "SystemMemory" : "Staging"; });

TEST(DuplicationCapturerStaging, EveryFrameGetsANewStagingTextureOfMaximumPriority) {
    ScriptedMachine machine({{{{output_with(false)}}}});
    auto capturer = open_capturer(std::move(*primary_display()));
    ASSERT_TRUE(capturer.has_value());
    for (std::uint8_t first : {1, 2}) {
        machine.push_frame(0, 0, FrameStep::with_image(image_of(kWidth * 4 * kHeight, first)));
        machine.clear_calls();
        auto frame = next_frame(*capturer);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->data[0], first);
        // Each frame creates its own staging texture, sets its eviction priority to the exact
        // value shown, copies the surface into it and maps it, for the first frame and the second
        // alike.
        EXPECT_EQ(only(machine.calls(), {"CreateTexture2D", "SetEvictionPriority(3355443200)",
                                         "CopyResource", "Map"}),
                  (std::vector<std::string>{"CreateTexture2D", "SetEvictionPriority(3355443200)",
                                            "CopyResource", "Map"}));
    }
}

struct PitchCase {
    bool system_memory;
    dxgi::INT pitch;
    std::size_t length;
};

TEST(DuplicationCapturerLength, IsPitchTimesHeight) {
    const PitchCase cases[] = {
        {true, 0, kWidth * 4 * kHeight},
        {true, kWidth * 4 + 64, (kWidth * 4 + 64) * kHeight},
        {false, 0, kWidth * 4 * kHeight},
        {false, kWidth * 4 + 64, (kWidth * 4 + 64) * kHeight},
    };
    for (const auto& [system_memory, pitch, length] : cases) {
        SCOPED_TRACE(testing::Message() << "system memory " << system_memory << " pitch " << pitch);
        ScriptedMachine machine({{{{output_with(system_memory, pitch)}}}});
        auto capturer = open_capturer(std::move(*primary_display()));
        ASSERT_TRUE(capturer.has_value());
        machine.push_frame(0, 0, FrameStep::with_image(image_of(length, 0)));
        auto frame = next_frame(*capturer);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->length, length);
        // The length is a whole number of rows.
        EXPECT_EQ(frame->length % capturer->height, 0u);
    }
}

struct FailureCase {
    const char* name;
    bool system_memory;
    Call call;
    dxgi::HRESULT result;
    CaptureErrorKind kind;
    // at_opening marks failures that hit open_capturer rather than next_frame.
    bool at_opening;
};

TEST(DuplicationCapturerFailures, EachCallGivesItsMappedKind) {
    // One code can map differently by call: E_ACCESSDENIED from D3D11CreateDevice is Other, yet
    // from DuplicateOutput or MapDesktopSurface it is PermissionDenied.
    const FailureCase cases[] = {
        {"device, any code", true, Call::D3D11CreateDevice, dxgi::E_ACCESSDENIED,
         CaptureErrorKind::Other, true},
        {"duplication busy", true, Call::DuplicateOutput, dxgi::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE,
         CaptureErrorKind::Interrupted, true},
        {"duplication denied", true, Call::DuplicateOutput, dxgi::E_ACCESSDENIED,
         CaptureErrorKind::PermissionDenied, true},
        {"duplication unsupported", true, Call::DuplicateOutput, dxgi::DXGI_ERROR_UNSUPPORTED,
         CaptureErrorKind::ConnectionRefused, true},
        {"acquire, session gone", true, Call::AcquireNextFrame,
         dxgi::DXGI_ERROR_SESSION_DISCONNECTED, CaptureErrorKind::ConnectionAborted, false},
        {"acquire, invalid call", true, Call::AcquireNextFrame, dxgi::DXGI_ERROR_INVALID_CALL,
         CaptureErrorKind::InvalidData, false},
        {"map desktop surface", true, Call::MapDesktopSurface, dxgi::E_ACCESSDENIED,
         CaptureErrorKind::PermissionDenied, false},
        {"staging texture", false, Call::CreateTexture2D, dxgi::E_OUTOFMEMORY,
         CaptureErrorKind::Other, false},
        {"surface map", false, Call::SurfaceMap, dxgi::DXGI_ERROR_ACCESS_LOST,
         CaptureErrorKind::ConnectionReset, false},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        ScriptedMachine machine({{{{output_with(failure.system_memory)}}}});
        machine.fail(failure.call, failure.result);
        {
            auto capturer = open_capturer(std::move(*primary_display()));
            // Failures while opening give no capturer and leave no live objects; failures while
            // capturing come from next_frame.
            if (failure.at_opening) {
                ASSERT_FALSE(capturer.has_value());
                EXPECT_EQ(capturer.error(), failure.kind);
                EXPECT_EQ(machine.live_objects(), 0);
                continue;
            }
            ASSERT_TRUE(capturer.has_value());
            machine.push_frame(0, 0, FrameStep::with_image(image_of(kWidth * 4 * kHeight, 1)));
            auto frame = next_frame(*capturer);
            ASSERT_FALSE(frame.has_value());
            EXPECT_EQ(frame.error(), failure.kind);
            // A failed frame leaves no frame data held.
            EXPECT_EQ(capturer->capturer.frame_data, nullptr);

            // Once the call works again the same capturer delivers images again.
            machine.succeed(failure.call);
            machine.push_frame(0, 0, FrameStep::with_image(image_of(kWidth * 4 * kHeight, 9)));
            EXPECT_TRUE(next_frame(*capturer).has_value());
        }
        // Checked after the capturer's scope, so both paths must have released every object.
        EXPECT_EQ(machine.live_objects(), 0);
    }
}

}  // namespace
}  // namespace lintova::capture
