/*
 * Drives start_native_stream and native_session_answer against a scripted DXGI machine, a local
 * support service and a WebRTC answerer that plays the technician. Most tests call start() first;
 * the stream then publishes its offer to the service, the technician answers through the service,
 * and native_session_answer fetches and applies that answer. The tests check the error texts and
 * that the stored stream survives refused offers and answers. They also check that replacing a
 * stream frees its capture objects, threads, files and sockets, which are counted through
 * /proc/self.
 */
#include "src/main/streaming_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include "platform/dxgi/scripted_backend.h"
#include "src/main/session_commands.h"
#include "tests/support/eventually.h"
#include "tests/support/support_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webrtc_answerer.h"

namespace lintova {
namespace {

using namespace std::chrono_literals;
using dxgi::scripted::MachineDescription;
using dxgi::scripted::ScriptedMachine;

// The error start_native_stream gives when the service refuses the offer, as the refused-offer
// test shows.
constexpr char not_published[] = "Could not publish the secure native screen stream.";

// Counts a folder's entries; on /proc/self/task that is the process's threads, on /proc/self/fd
// its open descriptors.
std::ptrdiff_t entries(const char* folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

// The process's open sockets, each named by the "socket:[inode]" its descriptor links to.
std::set<std::string> open_sockets() {
    std::set<std::string> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code gone;  // closed while the folder was read
        // With an error code read_symlink does not throw; a failed read gives an empty path, which
        // the prefix test below skips.
        auto target = std::filesystem::read_symlink(entry.path(), gone).string();
        if (target.starts_with("socket:")) sockets.insert(std::move(target));
    }
    return sockets;
}

// Counts how many of the given sockets are still open, against one fresh snapshot taken per call.
std::size_t still_open(const std::set<std::string>& sockets) {
    return std::ranges::count_if(sockets, [now = open_sockets()](const std::string& socket) {
        return now.contains(socket);
    });
}

// The step of a test that first saw each socket, so that one left open leads to the stream or
// the technician that opened it.
class SocketOrigins {
  public:
    // try_emplace keeps the first step that saw a socket, so a later note never moves it to a
    // later step.
    void note(const std::string& step) {
        for (auto& socket : open_sockets()) origins_.try_emplace(std::move(socket), step);
    }

    // How many of the sockets open now each step opened.
    std::string of_open_sockets() const {
        std::map<std::string, int> counts;
        for (const auto& socket : open_sockets()) {
            const auto found = origins_.find(socket);
            // Sockets that no note saw, such as ones opened after the last note, are counted
            // together.
            ++counts[found == origins_.end() ? "no noted step" : found->second];
        }
        std::string text;
        // The map orders the steps by name, giving for example ' 1 from start 19; 2 from the
        // session;'.
        for (const auto& [step, count] : counts)
            text += " " + std::to_string(count) + " from " + step + ";";
        return text;
    }

  private:
    std::map<std::string, std::string> origins_;
};

// One scripted output with a default description.
MachineDescription one_display() { return {{{{dxgi::scripted::OutputDescription{}}}}}; }

class StreamingCommandsTest : public ::testing::Test {
  protected:
    // APPDATA points at a temporary folder, so the identity file the session writes lands there
    // and start() can read it back.
    StreamingCommandsTest() { setenv("APPDATA", app_data_.path().c_str(), 1); }
    ~StreamingCommandsTest() override { unsetenv("APPDATA"); }

    // Starts a session at the test service and reads the stored remote id, which addresses this
    // machine's offer and answer at the service. A failed ASSERT here only returns from this
    // method, not from the test.
    void start() {
        const auto view = start_session(state_, "", service_.origin());
        ASSERT_TRUE(view.has_value()) << view.error();
        std::ifstream file(app_data_.path() / "Kestrin" / "Lintova" / "remote-identity.json");
        remote_id_ = json::Value::parse(file).at("remote_id");
    }

    // Reads under the stream lock whether the slot holds a stream.
    bool stream_stored() {
        return *state_.native.with_lock(
            [](std::optional<native_stream::NativeStream>& slot) { return slot.has_value(); });
    }

    // Answers the stored stream's offer as `technician` and waits for its first video packet.
    std::optional<test::ReceivedPacket> connect(test::WebrtcAnswerer& technician) {
        // The answer must be posted first: native_session_answer fetches it from the service.
        service_.post_native_answer(remote_id_,
                                    technician.answer(*service_.native_offer(remote_id_)));
        EXPECT_EQ(native_session_answer(state_), true);
        return first_packet(technician);
    }

    std::optional<test::ReceivedPacket> first_packet(test::WebrtcAnswerer& technician) {
        // Until DTLS is up the stack drops what it sends, and this technician never asks for a
        // picture again: new frames go out until one arrives.
        std::optional<test::ReceivedPacket> packet;
        // Fifty tries of 200 ms bound the wait at about ten seconds.
        for (int attempt = 0; attempt < 50 && !packet; ++attempt) {
            machine_.push_frame(0, 0,
                                dxgi::scripted::FrameStep::with_image(
                                    std::vector<std::uint8_t>(64 * 32 * 4, 0x80)));
            packet = technician.next_packet(200ms);
        }
        return packet;
    }

    // Throws inside the stream lock; afterwards the tests expect commands that need the slot to
    // report 'Native screen stream is unavailable.'.
    void break_stream_lock() {
        EXPECT_THROW(state_.native.with_lock([](auto&) -> int { throw std::runtime_error("x"); }),
                     std::runtime_error);
    }

    // Declared first, so it is destroyed after state_ and any stream state_ still holds.
    ScriptedMachine machine_{one_display()};
    test::TempDir app_data_;
    test::SupportService service_;
    AppState state_;
    std::string remote_id_;
};

// No start() here: both commands refuse, and the empty call list shows no capture was tried.
TEST_F(StreamingCommandsTest, BothNeedASessionFirst) {
    EXPECT_EQ(start_native_stream(state_).error(), "Start Lintova first.");
    EXPECT_EQ(native_session_answer(state_).error(), "Start Lintova first.");
    EXPECT_TRUE(machine_.calls().empty());
}

TEST_F(StreamingCommandsTest, CaptureStartupErrorComesBackUnchanged) {
    start();
    // Capture start-up fails at the factory, before any stream exists; its message must come back
    // through the command as it is.
    machine_.fail(dxgi::scripted::Call::CreateDXGIFactory1, dxgi::E_FAIL);
    EXPECT_EQ(start_native_stream(state_).error(),
              "Lintova could not access the Windows desktop. Make sure this is an active user "
              "session.");
    EXPECT_FALSE(stream_stored());
}

TEST_F(StreamingCommandsTest, ReplacingAStreamEndsTheOldCaptureThreadAndConnection) {
    start();
    const auto before = open_sockets();
    ASSERT_TRUE(start_native_stream(state_));
    // The first stream's sockets are those open after its start that were not open before.
    std::set<std::string> first_sockets;
    std::ranges::set_difference(open_sockets(), before,
                                std::inserter(first_sockets, first_sockets.end()));
    ASSERT_FALSE(first_sockets.empty());
    const auto first_offer = service_.native_offer(remote_id_);
    // The scripted objects alive with one stream, the measure for after the replacement.
    const int one_stream = machine_.live_objects();
    ASSERT_TRUE(start_native_stream(state_));
    // A replacing start publishes a new offer in place of the first.
    EXPECT_NE(service_.native_offer(remote_id_), first_offer);
    // The first capturer's objects went with its thread; only the second's remain.
    EXPECT_EQ(machine_.live_objects(), one_stream);
    // The dropped connection closes its sockets some time later, so this polls for up to 20
    // seconds.
    EXPECT_TRUE(test::eventually(20s, [&] { return still_open(first_sockets) == 0; }))
        << still_open(first_sockets) << " of the first connection's " << first_sockets.size()
        << " sockets are still open";
}

TEST_F(StreamingCommandsTest, RefusedOfferKeepsTheStoredStreamRunning) {
    start();
    ASSERT_TRUE(start_native_stream(state_));
    const int one_stream = machine_.live_objects();
    // The service answers 500 to any request whose path contains native-offer, so the second
    // stream cannot be published.
    service_.set_fault({.status = 500, .path_contains = "native-offer"});
    EXPECT_EQ(start_native_stream(state_).error(), not_published);
    service_.clear_fault();
    // Only one stream's objects remain: the unpublished stream was destroyed and the stored one
    // kept.
    EXPECT_EQ(machine_.live_objects(), one_stream);
    EXPECT_TRUE(stream_stored());
}

TEST_F(StreamingCommandsTest, BrokenStreamSlotDestroysTheNewStream) {
    start();
    break_stream_lock();
    // With the slot unusable the new stream cannot be stored, and none of its scripted objects may
    // outlive the failure.
    EXPECT_EQ(start_native_stream(state_).error(), "Native screen stream is unavailable.");
    EXPECT_EQ(machine_.live_objects(), 0);
}

TEST_F(StreamingCommandsTest, NoAnswerYetIsFalseWithOrWithoutAStream) {
    start();
    // No posted answer gives false rather than an error, both before and after a stream exists.
    EXPECT_EQ(native_session_answer(state_), false);
    ASSERT_TRUE(start_native_stream(state_));
    EXPECT_EQ(native_session_answer(state_), false);
}

TEST_F(StreamingCommandsTest, AnswerWithoutAStreamIsNotRunning) {
    start();
    // An answer is waiting but no stream is stored to apply it to.
    service_.post_native_answer(remote_id_, "v=0\r\n");
    EXPECT_EQ(native_session_answer(state_).error(), "Native screen stream is not running.");
}

TEST_F(StreamingCommandsTest, AnswerThatCannotBeAppliedGivesItsTextAndKeepsTheStream) {
    start();
    ASSERT_TRUE(start_native_stream(state_));
    // This answer has no media line, so applying it fails and the parser's own text comes back.
    service_.post_native_answer(remote_id_, "v=0\r\n");
    EXPECT_EQ(native_session_answer(state_).error(), "missing required line: m=");
    EXPECT_TRUE(stream_stored());
    break_stream_lock();
    EXPECT_EQ(native_session_answer(state_).error(), "Native screen stream is unavailable.");
}

TEST_F(StreamingCommandsTest, AnswerThatDeclinesTheVideoIsRefusedAndTheRealOneStillConnects) {
    start();
    ASSERT_TRUE(start_native_stream(state_));
    test::WebrtcAnswerer technician;
    const auto answer = technician.answer(*service_.native_offer(remote_id_));
    // Port 0 on the video line declines the video; ASSERT_NE below checks that the replacement
    // matched.
    const auto declined = std::regex_replace(answer, std::regex("m=video 9 "), "m=video 0 ");
    ASSERT_NE(declined, answer);
    service_.post_native_answer(remote_id_, declined);
    const auto refused = native_session_answer(state_);
    ASSERT_FALSE(refused) << "the answer was applied";
    EXPECT_EQ(refused.error(),
              "protocol error: the remote peer declined the video in media 0 (port 0)");
    // After the refused answer the stream still takes the real one, and video reaches the
    // technician.
    service_.post_native_answer(remote_id_, answer);
    EXPECT_EQ(native_session_answer(state_), true);
    EXPECT_TRUE(first_packet(technician));
}

TEST_F(StreamingCommandsTest, TechnicianAnswerIsAppliedAndVideoArrives) {
    start();
    ASSERT_TRUE(start_native_stream(state_));
    test::WebrtcAnswerer technician;
    const auto packet = connect(technician);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->payload_type, 96);
}

TEST_F(StreamingCommandsTest, ManyStartsLeaveOneCaptureThreadAndNoGrowth) {
    start();
    SocketOrigins origins;
    origins.note("the session");
    // Baselines taken with a session but no stream.
    const auto idle_threads = entries("/proc/self/task");
    const auto idle_files = entries("/proc/self/fd");
    ASSERT_TRUE(start_native_stream(state_));
    const int one_stream = machine_.live_objects();
    // What one stream adds, but at least four, is the margin the final check allows.
    const auto stream_threads =
        std::max<std::ptrdiff_t>(entries("/proc/self/task") - idle_threads, 4);
    const auto stream_files = std::max<std::ptrdiff_t>(entries("/proc/self/fd") - idle_files, 4);
    // Sockets open with the session and one stream; at the end no more than this may stay open.
    const auto one_stream_sockets = open_sockets().size();
    origins.note("start 0");
    // A second stream with a technician connected, then a third, settle the lazily created
    // threads and files of the stack and of the technician's side.
    ASSERT_TRUE(start_native_stream(state_));
    origins.note("start 1");
    {
        // The technician leaves this block and closes its side before the third start.
        test::WebrtcAnswerer technician;
        ASSERT_TRUE(connect(technician));
        origins.note("technician 1");
    }
    ASSERT_TRUE(start_native_stream(state_));
    origins.note("start 2");
    // Baselines taken after the lazily created threads and files have settled.
    const auto threads = entries("/proc/self/task");
    const auto files = entries("/proc/self/fd");
    // Every other one of the first starts is watched by a technician until it is replaced.
    std::optional<test::WebrtcAnswerer> technician;
    // Seventeen more starts, calls 3 to 19, each replacing the stream before it.
    for (int call = 3; call < 20; ++call) {
        ASSERT_TRUE(start_native_stream(state_));
        origins.note("start " + std::to_string(call));
        // Drops the technician of the stream this start just replaced; calls 3, 5, 7, 9 and 11 get
        // a new one.
        technician.reset();
        if (call < 12 && call % 2 == 1) {
            ASSERT_TRUE(connect(technician.emplace()));
            origins.note("technician " + std::to_string(call));
        }
    }
    // Each replaced capturer released its objects, leaving one stream's worth.
    EXPECT_EQ(machine_.live_objects(), one_stream);
    // A replaced connection closes its sockets and threads on the stack's own threads a little
    // after it was dropped, so one stream's worth may still be on its way out; a leak of one
    // thread or file per stream would stay seventeen above, more than one stream holds. The
    // sockets come back to what one stream holds.
    const auto settled = [&] {
        return entries("/proc/self/task") <= threads + stream_threads &&
               entries("/proc/self/fd") <= files + stream_files &&
               open_sockets().size() <= one_stream_sockets;
    };
    // On failure the message gives each count against its baseline and which steps opened the
    // sockets still open.
    EXPECT_TRUE(test::eventually(20s, settled))
        << entries("/proc/self/task") << " threads (from " << threads << ", one stream "
        << stream_threads << "), " << entries("/proc/self/fd") << " files (from " << files
        << ", one stream " << stream_files << "), " << open_sockets().size()
        << " sockets (one stream " << one_stream_sockets
        << "), opened by:" << origins.of_open_sockets();
}

// Preflight succeeds with no session and no stream started.
TEST_F(StreamingCommandsTest, PreflightNeedsNothing) { EXPECT_TRUE(native_capture_preflight()); }

}  // namespace
}  // namespace lintova
