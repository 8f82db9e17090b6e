/*
 * Exercises PeerConnection on a GStreamer pipeline. The fixture creates an offering connection and
 * a sample video track, adds the track as H264 payload type 96, and sets the offer. It waits for
 * ICE gathering before saving the local SDP. Tests check the offer's lines and apply answers from
 * test::WebrtcAnswerer. They push RTP samples through the SampleSource and read them at the
 * answerer, and check that the answerer's picture loss requests come back as track events. A
 * second fixture replaces detail::pipeline_start with a hook that brings the pipeline to READY and
 * then fails, to check that a failed create leaves no pipeline and no threads behind.
 */
#include "platform/webrtc/peer_connection.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/runtime/runtime.h"
#include "tests/support/eventually.h"
#include "tests/support/held_track_start.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/webrtc_answerer.h"

namespace lintova::webrtc {
namespace {

using namespace std::chrono_literals;

// Set on the codec and expected verbatim in the offer's a=fmtp:96 line.
constexpr const char* fmtp =
    "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f";

Configuration offered_configuration() {
    auto codec = default_h264_codec();
    codec.fmtp = fmtp;
    // Only a video codec is configured, so the offer is expected to have no audio or application
    // section.
    return {.media = {.video_codecs = {codec}}};
}

// The SSRCs that the SDP's a=ssrc lines name.
std::set<std::uint32_t> announced_ssrcs(const std::string& sdp) {
    std::set<std::uint32_t> ssrcs;
    // Matches "a=ssrc:<digits> " at the start of the text or after a newline; group 2 is the
    // number, and the set merges the several lines one SSRC usually has.
    const std::regex line("(^|\n)a=ssrc:([0-9]+) ");
    for (std::sregex_iterator match(sdp.begin(), sdp.end(), line), end; match != end; ++match)
        ssrcs.insert(static_cast<std::uint32_t>(std::stoul((*match)[2])));
    return ssrcs;
}

std::string without_lines_starting(const std::string& sdp, const std::string& prefix) {
    // Removes each line that begins with prefix, including its \r; "$1" restores the newline
    // before it. A matching last line with no newline after it is kept.
    return std::regex_replace(sdp, std::regex("(^|\n)" + prefix + "[^\n]*\n"), "$1");
}

// An offerer with one video track whose offer is set and gathered.
class PeerConnectionTest : public test::RuntimeFixture {
  protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        // open_offerer needs the runtime set up by the base fixture.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(open_offerer());
    }

    // Replaces the connection and its track with new ones.
    void open_offerer() {
        auto peer = PeerConnection::create(handle(), offered_configuration());
        ASSERT_TRUE(peer) << peer.error().text();
        peer_ = *peer;
        auto track = create_sample_track(handle(), MediaKind::video, 120);
        ASSERT_TRUE(track) << track.error().text();
        // source_ feeds samples into the track, events_ receives its TrackEvents, and track_ is
        // what offer() adds.
        source_.emplace(std::move(track->source));
        events_.emplace(std::move(track->events));
        track_ = track->track;
    }

    void offer() {
        auto added = peer_->add_track(track_, 90000, 96);
        ASSERT_TRUE(added) << added.error().text();
        // Each async step is awaited in order. The SDP is read only after gathering, so it carries
        // candidates and a fingerprint.
        auto offer = handle().block_on(peer_->create_offer());
        ASSERT_TRUE(offer) << offer.error().text();
        auto set = handle().block_on(peer_->set_local_description(*offer));
        ASSERT_TRUE(set) << set.error().text();
        // EXPECT rather than ASSERT, so the SDP is still captured if gathering times out.
        EXPECT_TRUE(handle().block_on(peer_->ice_gathering_complete_within(4000ms)));
        auto local = peer_->local_description();
        ASSERT_TRUE(local);
        offer_sdp_ = local->sdp();
    }

    // A parse failure is returned as is; otherwise the result of setting the remote description is
    // returned.
    std::expected<void, Error> apply_answer(const std::string& text) {
        auto answer = SessionDescription::parse(text, SdpType::answer);
        if (!answer) return std::unexpected(answer.error());
        return handle().block_on(peer_->set_remote_description(*answer));
    }

    // Until DTLS is up packets may be lost: sends frames until one arrives, then takes what
    // is still on the way. Gives the last packet received.
    std::optional<test::ReceivedPacket> send_until_received(test::WebrtcAnswerer& technician,
                                                            std::uint32_t& timestamp) {
        std::optional<test::ReceivedPacket> last;
        // At most 100 tries of 100 ms each. Each frame is one packet with the marker set, 6000
        // ticks later, which is 1/15 s at the 90000 Hz clock given to add_track.
        for (int attempt = 0; attempt < 100 && !last; ++attempt) {
            timestamp += 6000;
            source_->push({.rtp_timestamp = timestamp, .payload = {0x65, 1}, .marker = true});
            last = technician.next_packet(100ms);
        }
        while (auto late = technician.next_packet(200ms)) last = late;
        return last;
    }

    // The offer names the track's SSRC alone, and a real peer receives packets of that SSRC.
    void expect_the_peer_receives_the_announced_ssrc() {
        auto announced = announced_ssrcs(offer_sdp_);
        // Exactly one SSRC is announced, the track's own, and it has a cname line.
        EXPECT_EQ(announced, std::set{track_->ssrc()}) << offer_sdp_;
        EXPECT_NE(offer_sdp_.find("a=ssrc:" + std::to_string(track_->ssrc()) + " cname:"),
                  std::string::npos)
            << offer_sdp_;
        test::WebrtcAnswerer technician;
        ASSERT_TRUE(apply_answer(technician.answer(offer_sdp_)));
        std::uint32_t timestamp = 0;
        auto packet = send_until_received(technician, timestamp);
        ASSERT_TRUE(packet) << "no RTP packet arrived";
        // The received packet's SSRC must be among those announced.
        EXPECT_TRUE(announced.contains(packet->ssrc)) << packet->ssrc;
    }

    std::shared_ptr<PeerConnection> peer_;
    std::shared_ptr<Track> track_;
    std::optional<SampleSource> source_;
    std::optional<runtime::Receiver<TrackEvent>> events_;
    std::string offer_sdp_;
};

TEST_F(PeerConnectionTest, OfferCarriesOnlyTheH264VideoCodec) {
    ASSERT_NO_FATAL_FAILURE(offer());
    const auto& sdp = offer_sdp_;
    EXPECT_NE(sdp.find("m=video "), std::string::npos) << sdp;
    EXPECT_NE(sdp.find("a=rtpmap:96 H264/90000\r\n"), std::string::npos) << sdp;
    EXPECT_NE(sdp.find(std::string("a=fmtp:96 ") + fmtp + "\r\n"), std::string::npos) << sdp;
    auto pli = sdp.find("a=rtcp-fb:96 nack pli\r\n");
    auto fir = sdp.find("a=rtcp-fb:96 ccm fir\r\n");
    ASSERT_NE(pli, std::string::npos) << sdp;
    ASSERT_NE(fir, std::string::npos) << sdp;
    // nack pli must come before ccm fir.
    EXPECT_LT(pli, fir);
    EXPECT_EQ(sdp.find("transport-cc"), std::string::npos) << sdp;
    EXPECT_EQ(sdp.find("m=audio"), std::string::npos) << sdp;
    EXPECT_EQ(sdp.find("m=application"), std::string::npos) << sdp;
    EXPECT_NE(sdp.find("a=candidate:"), std::string::npos) << sdp;
    EXPECT_NE(sdp.find("a=fingerprint:"), std::string::npos) << sdp;
}

TEST_F(PeerConnectionTest, AddingATrackForAnUnknownCodecFails) {
    // 97 is not among the configured codecs.
    auto added = peer_->add_track(track_, 90000, 97);
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().text().starts_with("invalid configuration: "));
}

TEST_F(PeerConnectionTest, AnswerBeforeAnyOfferIsAnInvalidState) {
    test::WebrtcAnswerer technician;
    ASSERT_NO_FATAL_FAILURE(offer());
    std::string answer = technician.answer(offer_sdp_);
    // The fresh connection has no local offer, so the answer meets an invalid state.
    auto fresh = PeerConnection::create(handle(), offered_configuration());
    ASSERT_TRUE(fresh);
    peer_ = *fresh;
    auto applied = apply_answer(answer);
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().text().starts_with("invalid state: ")) << applied.error().text();
}

TEST_F(PeerConnectionTest, RefusedAnswersKeepTheOfferForARealOne) {
    test::WebrtcAnswerer technician;
    ASSERT_NO_FATAL_FAILURE(offer());
    std::string answer = technician.answer(offer_sdp_);

    // Text that is not SDP and an answer without fingerprint are both refused. The real answer
    // still applies afterwards, so neither refusal used up the offer.
    auto not_sdp = apply_answer("this is not an answer");
    ASSERT_FALSE(not_sdp);
    EXPECT_TRUE(not_sdp.error().text().starts_with("failed to parse SDP: "));

    auto without_fingerprint = apply_answer(without_lines_starting(answer, "a=fingerprint:"));
    ASSERT_FALSE(without_fingerprint);
    EXPECT_TRUE(without_fingerprint.error().text().starts_with("protocol error: "))
        << without_fingerprint.error().text();

    auto applied = apply_answer(answer);
    ASSERT_TRUE(applied) << applied.error().text();
    std::uint32_t timestamp = 0;
    EXPECT_TRUE(send_until_received(technician, timestamp));
}

TEST_F(PeerConnectionTest, ARealPeerReceivesTheSamplesAndItsPictureLossComesBack) {
    test::WebrtcAnswerer technician;
    ASSERT_NO_FATAL_FAILURE(offer());
    ASSERT_TRUE(apply_answer(technician.answer(offer_sdp_)));

    // send_until_received adds 6000 first, so the first frame carries 12000.
    std::uint32_t timestamp = 6000;
    auto first = send_until_received(technician, timestamp);
    ASSERT_TRUE(first) << "no RTP packet arrived";

    timestamp += 6000;
    // One new frame of three packets sharing a timestamp; only the last has the marker.
    for (bool marker : {false, false, true})
        source_->push({.rtp_timestamp = timestamp, .payload = {0x41, 0x9a}, .marker = marker});
    for (bool marker : {false, false, true}) {
        auto packet = technician.next_packet(5s);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->payload_type, 96);
        EXPECT_EQ(packet->timestamp, timestamp);
        EXPECT_EQ(packet->marker, marker);
        EXPECT_EQ(packet->ssrc, track_->ssrc());
        // Sequence numbers follow on from the last received packet; the cast keeps the 16-bit
        // wrap.
        EXPECT_EQ(packet->sequence, static_cast<std::uint16_t>(first->sequence + 1));
        first = packet;
    }

    // The answerer asks for a picture; the connection reports it as TrackEvent::picture_loss on
    // the track's events.
    technician.request_picture_loss();
    auto event = handle().block_on(events_->recv());
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, TrackEvent::picture_loss);
}

// The track's caps reach the connection on the track's own streaming thread, at a moment of its
// choosing, so one offer proves little.
TEST_F(PeerConnectionTest, OffersInARowEachAnnounceTheSsrcThatThePeerReceives) {
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("offer " + std::to_string(run + 1));
        // Run 0 uses the connection from SetUp; each later run opens a new connection and track.
        if (run > 0) ASSERT_NO_FATAL_FAILURE(open_offerer());
        ASSERT_NO_FATAL_FAILURE(offer());
        ASSERT_NO_FATAL_FAILURE(expect_the_peer_receives_the_announced_ssrc());
    }
}

TEST_F(PeerConnectionTest, AnOfferMadeBeforeTheTrackSendsAnythingAnnouncesItsSsrc) {
    {
        // The offer is made while held exists; held is destroyed before any packet is sent.
        test::HeldTrackStart held(*track_);
        ASSERT_NO_FATAL_FAILURE(offer());
    }
    expect_the_peer_receives_the_announced_ssrc();
}

TEST_F(PeerConnectionTest, ClosingIsIdempotentAndEndsTheEventsOnRelease) {
    ASSERT_NO_FATAL_FAILURE(offer());
    peer_->close();
    // The second close must be harmless.
    peer_->close();
    // A push after close must not produce an event.
    source_->push({.rtp_timestamp = 1, .payload = {1}});
    track_.reset();
    peer_.reset();
    // With the track and connection released, recv gives an empty result instead of waiting.
    auto event = handle().block_on(events_->recv());
    EXPECT_FALSE(event);
}

// The threads of this process: id and name.
std::map<std::string, std::string> threads() {
    std::map<std::string, std::string> found;
    // Each entry under /proc/self/task is a thread, named by its id; its comm file holds the
    // thread name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found.emplace(task.path().filename().string(), name);
    }
    return found;
}

// A start that fails once the pipeline is READY, where webrtcbin and its ICE agent have
// started their threads, and what it saw there.
struct FailedStart {
    // Static, because the hook is a static member function and carries no object.
    static inline bool reached_ready = false;
    static inline std::map<std::string, std::string> started_threads;  // by READY
    static inline GstElement* pipeline = nullptr;  // cleared when the pipeline is released

    static bool reach_ready_and_fail(void* pipeline) {
        auto* element = GST_ELEMENT(pipeline);
        const auto before = threads();
        // Records whether the change to READY did not fail; threads that appear only after it are
        // put down to READY.
        reached_ready = gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        for (const auto& [id, name] : threads())
            if (!before.contains(id)) started_threads.emplace(id, name);
        FailedStart::pipeline = element;
        g_object_add_weak_pointer(G_OBJECT(element),
                                  reinterpret_cast<gpointer*>(&FailedStart::pipeline));
        // Returning false reports a failed start, so create must fail.
        return false;
    }
};

class PeerConnectionStartTest : public test::RuntimeFixture {
  protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        FailedStart::reached_ready = false;
        FailedStart::started_threads.clear();
        // Installed for each test; TearDown removes it so other fixtures use the normal start.
        detail::pipeline_start = &FailedStart::reach_ready_and_fail;
    }
    void TearDown() override { detail::pipeline_start = nullptr; }
};

TEST_F(PeerConnectionStartTest, APipelineThatFailsToStartLeavesNoThreadAndNoPipeline) {
    auto peer = PeerConnection::create(handle(), offered_configuration());
    ASSERT_FALSE(peer);
    ASSERT_TRUE(FailedStart::reached_ready);
    const auto& started = FailedStart::started_threads;
    ASSERT_FALSE(started.empty()) << "READY started no thread";

    EXPECT_EQ(FailedStart::pipeline, nullptr) << "the pipeline outlived its connection";
    const auto still_running = [&] {
        const auto now = threads();
        std::string names;
        for (const auto& [id, name] : started)
            if (now.contains(id)) names += " " + name;
        return names;
    };
    // The started threads may exit asynchronously; waits up to 30 s, then reports any that remain
    // by name.
    test::eventually(30s, [&] { return still_running().empty(); });
    EXPECT_EQ(still_running(), "");
}

}  // namespace
}  // namespace lintova::webrtc
