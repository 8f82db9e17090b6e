/*
 * Runs create_native_offer and set_native_answer on a real runtime from RuntimeFixture. It checks
 * the offered SDP's H.264 lines and the extras it must lack, and the cut-off of ICE gathering. It
 * also checks the texts that refused answers give, including answers to an unoffered connection or
 * on a stopped runtime. Answers come from a WebrtcAnswerer playing the technician, and the refused
 * ones are made by editing its answer with regexes. No refusal may disturb the offer, so the
 * unedited answer must still apply at the end.
 */
#include "src/native_stream/native_offer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/network_namespace.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/webrtc_answerer.h"

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;

using NativeOfferTest = test::RuntimeFixture;

TEST_F(NativeOfferTest, OfferCarriesTheH264CodecLinesAndNothingElse) {
    // Uses the default gathering wait, which completes here, as the candidate check at the end
    // shows.
    auto offer = create_native_offer(handle());
    ASSERT_TRUE(offer) << offer.error();
    const auto& sdp = offer->sdp;
    auto rtpmap = sdp.find("a=rtpmap:96 H264/90000\r\n");
    auto pli = sdp.find("a=rtcp-fb:96 nack pli\r\n");
    auto fir = sdp.find("a=rtcp-fb:96 ccm fir\r\n");
    EXPECT_NE(rtpmap, std::string::npos) << sdp;
    ASSERT_NE(pli, std::string::npos) << sdp;
    ASSERT_NE(fir, std::string::npos) << sdp;
    // Requires nack pli to come before ccm fir in the text.
    EXPECT_LT(pli, fir);
    EXPECT_NE(sdp.find("a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;"
                       "profile-level-id=42e01f\r\n"),
              std::string::npos)
        << sdp;
    // The technician is offered no feedback or repair that the stream does not honour.
    EXPECT_EQ(sdp.find("a=rtcp-fb:96 nack\r\n"), std::string::npos) << sdp;
    EXPECT_EQ(sdp.find("transport-cc"), std::string::npos) << sdp;
    EXPECT_EQ(sdp.find("rtx"), std::string::npos) << sdp;
    EXPECT_EQ(sdp.find("m=audio"), std::string::npos);
    EXPECT_EQ(sdp.find("m=application"), std::string::npos);
    // The message gives the reason for the check: the offer carries candidate lines only once
    // gathering has completed.
    EXPECT_NE(sdp.find("a=candidate:"), std::string::npos) << "gathering completed";
}

// The offer once create_native_offer returns, or nothing while it still waits after a generous
// bound. Detached, so a wait that never ends fails the test instead of hanging it.
std::optional<std::expected<NativeOffer, std::string>> offer_on_a_thread(
    runtime::Handle runtime, GatheringWait wait_for_gathering) {
    // The promise is shared with the thread, so it stays valid if this function returns first and
    // the detached thread finishes later.
    auto outcome = std::make_shared<std::promise<std::expected<NativeOffer, std::string>>>();
    auto offered = outcome->get_future();
    // Takes the runtime handle, the wait and the promise by value, since the thread may outlive
    // every local here.
    std::thread([runtime, wait = std::move(wait_for_gathering), outcome]() mutable {
        outcome->set_value(create_native_offer(runtime, {}, std::move(wait)));
    }).detach();
    // Sixty seconds is far beyond the four-second gathering limit, so a timeout here means the
    // wait never ended.
    if (offered.wait_for(60s) != std::future_status::ready) return std::nullopt;
    return offered.get();
}

TEST_F(NativeOfferTest, GatheringThatCannotFinishIsCutOffAfterFourSeconds) {
    // Held for the whole test, while the offer is created.
    test::NoHostInterface no_interface;
    // Shared, so the lambda copied into the detached thread writes to the same vector the test
    // reads.
    auto limits_ms = std::make_shared<std::vector<std::chrono::milliseconds::rep>>();
    // The connection's own wait, ended as if its limit had passed.
    auto outcome = offer_on_a_thread(
        handle(), [limits_ms](webrtc::PeerConnection& peer, std::chrono::milliseconds limit) {
            // Records the limit the offer code asks the wait to use.
            limits_ms->push_back(limit.count());
            // Polls once with a zero wait instead of sitting out the limit, so the test does not
            // take four seconds.
            return peer.ice_gathering_complete_within(0ms);
        });
    ASSERT_TRUE(outcome) << "gathering was never cut off";
    auto& offer = *outcome;
    ASSERT_TRUE(offer) << offer.error();
    // Exactly one wait was asked for, with a limit of 4000 ms.
    EXPECT_EQ(*limits_ms, std::vector<std::chrono::milliseconds::rep>{4000});
    EXPECT_NE(offer->sdp.find("a=rtpmap:96 H264/90000"), std::string::npos);
    // The offer is still produced, only without candidates.
    EXPECT_EQ(offer->sdp.find("a=candidate:"), std::string::npos);
}

TEST_F(NativeOfferTest, RefusedAnswersLeaveTheOfferForTheRealOne) {
    auto offer = create_native_offer(handle());
    ASSERT_TRUE(offer) << offer.error();
    test::WebrtcAnswerer technician;
    auto answer = technician.answer(offer->sdp);

    // An empty text, plain words and a lone version line must each be refused with a parse,
    // missing-line or unsupported-value text.
    for (const char* not_sdp : {"", "not an answer", "v=0\r\n"}) {
        auto refused = set_native_answer(handle(), offer->peer, not_sdp);
        ASSERT_FALSE(refused) << not_sdp;
        EXPECT_TRUE(
            std::regex_search(refused.error(), std::regex("^(failed to parse SDP|missing required "
                                                          "line|unsupported value): ")))
            << refused.error();
    }
    // Removing every fingerprint line leaves an answer that still parses but is refused as a
    // protocol error.
    auto no_fingerprint = std::regex_replace(answer, std::regex("a=fingerprint:[^\n]*\n"), "");
    auto refused = set_native_answer(handle(), offer->peer, no_fingerprint);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("protocol error: ")) << refused.error();
    // Texts that the stack would take only after giving its offer up, and an answer that
    // declines the video.
    auto answer_with = [&](const char* from, const char* to) {
        // Replaces every match of from in the technician's answer.
        return std::regex_replace(answer, std::regex(from), to);
    };
    // Each text is paired with the exact error it must give; the first is the offer itself sent
    // back.
    const std::pair<std::string, std::string> not_answers[] = {
        {offer->sdp,
         "protocol error: the answer is this connection's own offer (it has the offer's "
         "a=ice-ufrag)"},
        {answer_with("a=recvonly", "a=sendonly"),
         "protocol error: the answer would not receive the video in media 0 (a=sendonly)"},
        {answer_with("a=setup:active", "a=setup:actpass"),
         "protocol error: the answer's DTLS role for the video in media 0 is a=setup:actpass, "
         "not active or passive"},
        {answer_with("m=video 9 ", "m=video 0 "),
         "protocol error: the remote peer declined the video in media 0 (port 0)"},
    };
    for (const auto& [text, error] : not_answers) {
        // Guards against a pattern that matched nothing, which would turn the case into the valid
        // answer.
        ASSERT_NE(text, answer);
        auto not_applied = set_native_answer(handle(), offer->peer, text);
        ASSERT_FALSE(not_applied) << text;
        EXPECT_EQ(not_applied.error(), error);
    }

    // Applied after every refusal, so it succeeds only if none of them changed or dropped the
    // offer.
    auto applied = set_native_answer(handle(), offer->peer, answer);
    EXPECT_TRUE(applied) << applied.error();
}

TEST_F(NativeOfferTest, AnswerWithoutAnOfferIsAnInvalidState) {
    auto offer = create_native_offer(handle());
    ASSERT_TRUE(offer) << offer.error();
    test::WebrtcAnswerer technician;
    auto answer = technician.answer(offer->sdp);
    // A fresh connection that has made no local offer.
    auto unoffered = webrtc::PeerConnection::create(handle(), webrtc::default_configuration());
    ASSERT_TRUE(unoffered);
    auto refused = set_native_answer(handle(), *unoffered, answer);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid state: ")) << refused.error();
}

TEST_F(NativeOfferTest, AStoppedRuntimeGivesAFailureText) {
    auto offer = create_native_offer(handle());
    ASSERT_TRUE(offer) << offer.error();
    // Copied before runtime_ is reset, so it refers to a runtime that has since stopped.
    auto stale = handle();
    runtime_.reset();
    // On a live runtime a lone version line is refused for its content, as the refused-answers
    // test shows; here the runtime's failure text must come instead.
    auto refused = set_native_answer(stale, offer->peer, "v=0\r\n");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("native WebRTC runtime: ")) << refused.error();
}

}  // namespace
}  // namespace lintova::native_stream
