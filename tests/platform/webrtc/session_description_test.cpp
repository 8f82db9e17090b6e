#include "platform/webrtc/session_description.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lintova::webrtc {
namespace {

constexpr const char* minimal_answer =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 127.0.0.1\r\n";

struct RefusedText {
    const char* text;
    const char* starts_with;

    friend void PrintTo(const RefusedText& refused, std::ostream* out) {
        *out << '"' << refused.text << '"';
    }
};

class RefusedAnswerTest : public testing::TestWithParam<RefusedText> {};

TEST_P(RefusedAnswerTest, GivesTheParseKind) {
    auto parsed = SessionDescription::parse(GetParam().text, SdpType::answer);
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().text().starts_with(GetParam().starts_with)) << parsed.error().text();
}

INSTANTIATE_TEST_SUITE_P(
    NotSdp, RefusedAnswerTest,
    testing::Values(RefusedText{"", "missing required line: "},
                    RefusedText{"hello technician", "failed to parse SDP: "},
                    RefusedText{"{\"sdp\":\"v=0\"}", "failed to parse SDP: "},
                    RefusedText{"v=0\r\n\r\nm=video 9 RTP/AVP 96\r\n", "failed to parse SDP: "},
                    RefusedText{"o=- 1 1 IN IP4 127.0.0.1\r\nv=0\r\n", "missing required line: "},
                    RefusedText{"v=1\r\nm=video 9 RTP/AVP 96\r\n", "unsupported value: "},
                    RefusedText{"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n",
                                "missing required line: "}));

TEST(SessionDescriptionTest, KeepsAnAcceptedTextAndItsType) {
    auto parsed = SessionDescription::parse(minimal_answer, SdpType::answer);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->type(), SdpType::answer);
    EXPECT_EQ(parsed->sdp(), minimal_answer);
}

TEST(SessionDescriptionTest, AcceptsBareLineFeeds) {
    EXPECT_TRUE(
        SessionDescription::parse("v=0\no=- 1 1 IN IP4 127.0.0.1\ns=-\nt=0 0\n"
                                  "m=video 9 RTP/AVP 96",
                                  SdpType::answer));
}

}  // namespace
}  // namespace lintova::webrtc
