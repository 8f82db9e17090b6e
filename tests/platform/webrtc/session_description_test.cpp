#include "platform/webrtc/session_description.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/webrtc/peer_connection.h"
#include "tests/support/runtime_fixture.h"

namespace lintova::webrtc {
namespace {

const std::string chromium_fingerprint =
    "a=fingerprint:sha-256 EF:FC:7B:6F:28:75:A5:A3:ED:99:A0:86:A1:F4:6F:A7:C8:D8:D3:AD:64:0F:C7:"
    "E8:66:7E:D1:E5:97:62:DC:09\r\n";

// Headless Chromium's answer to this stack's H.264 offer.
const std::string chromium_answer =
    "v=0\r\n"
    "o=- 4924200246358919589 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE video0\r\n"
    "a=msid-semantic: WMS\r\n"
    "m=video 57632 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 192.0.2.2\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=candidate:1682633062 1 udp 2113937151 192.0.2.2 57632 typ host generation 0 "
    "network-cost 999\r\n"
    "a=ice-ufrag:n814\r\n"
    "a=ice-pwd:oWFWzaPKJNKNiSAAldL9DSOk\r\n"
    "a=ice-options:trickle\r\n" +
    chromium_fingerprint +
    "a=setup:active\r\n"
    "a=mid:video0\r\n"
    "a=recvonly\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=rtcp-fb:96 ccm fir\r\n"
    "a=rtcp-fb:96 nack pli\r\n"
    "a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n";

// Firefox ESR's answer to the same offer, written by hand after what it is known to send: the
// fingerprint at session level, c= only in the media section, its attributes sorted.
const std::string firefox_answer =
    "v=0\r\n"
    "o=mozilla...THIS_IS_SDPARTA-99.0 6384744340542430531 0 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=fingerprint:sha-256 7C:2A:91:0E:4B:D3:58:F6:13:A7:6E:C0:29:8D:B4:51:E2:0F:9A:73:C6:"
    "3D:85:1B:F4:60:AE:27:D9:4C:B8:05\r\n"
    "a=group:BUNDLE video0\r\n"
    "a=ice-options:trickle\r\n"
    "a=msid-semantic:WMS *\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=recvonly\r\n"
    "a=fmtp:96 profile-level-id=42e01f;level-asymmetry-allowed=1;packetization-mode=1\r\n"
    "a=ice-pwd:1a6a3e0f4c8c1d7e2b9f0a5d6c3e8b71\r\n"
    "a=ice-ufrag:5f2c9a1e\r\n"
    "a=mid:video0\r\n"
    "a=rtcp-fb:96 nack pli\r\n"
    "a=rtcp-fb:96 ccm fir\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=setup:active\r\n"
    "a=ssrc:3432581620 cname:{2b9c5e1a-7f3d-4c8e-9a61-0d4b7e2f8c53}\r\n";

// Headless Chromium's answer to Chromium's own video offer, cut to one codec and its
// retransmission.
const std::string chromium_to_chromium_answer =
    "v=0\r\n"
    "o=- 6892295508526792530 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0\r\n"
    "a=extmap-allow-mixed\r\n"
    "a=msid-semantic: WMS\r\n"
    "m=video 60501 UDP/TLS/RTP/SAVPF 108 109\r\n"
    "c=IN IP4 192.0.2.2\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=candidate:398140918 1 udp 2113937151 192.0.2.2 60501 typ host generation 0 "
    "network-cost 999\r\n"
    "a=ice-ufrag:A+DR\r\n"
    "a=ice-pwd:fLJDlUFB8/s1Vf2pzs87l3MH\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 6D:11:97:3A:47:4E:F4:C4:C2:DA:F3:2C:FF:D0:95:23:B2:6E:BC:55:E5:7A:"
    "8A:83:79:F3:0C:38:AB:9A:E0:0A\r\n"
    "a=setup:active\r\n"
    "a=mid:0\r\n"
    "a=extmap:1 urn:ietf:params:rtp-hdrext:toffset\r\n"
    "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
    "a=extmap:3 urn:3gpp:video-orientation\r\n"
    "a=extmap:4 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
    "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=recvonly\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n"
    "a=rtcp-xr:rcvr-rtt=all\r\n"
    "a=rtpmap:108 H264/90000\r\n"
    "a=rtcp-fb:108 goog-remb\r\n"
    "a=rtcp-fb:108 transport-cc\r\n"
    "a=rtcp-fb:108 ccm fir\r\n"
    "a=rtcp-fb:108 nack\r\n"
    "a=rtcp-fb:108 nack pli\r\n"
    "a=fmtp:108 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
    "a=rtpmap:109 rtx/90000\r\n"
    "a=fmtp:109 apt=108\r\n";

const std::string minimal_answer =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 127.0.0.1\r\n";

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string chromium_with(std::string_view from, std::string_view to) {
    return replaced(chromium_answer, from, to);
}

std::string chromium_without(std::string_view line) { return chromium_with(line, ""); }

std::string chromium_after(std::string_view line, std::string_view added) {
    return chromium_with(line, std::string(line) + std::string(added));
}

std::string with_line_feeds(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

struct Sdp {
    const char* name;
    std::string text;

    friend void PrintTo(const Sdp& sdp, std::ostream* out) { *out << sdp.name; }
};

template <class Case>
std::string name_of(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// SDP that answers no offer of this stack, so it is only parsed: Chromium answering itself,
// and lines that the grammar allows but answers never carry.
class AcceptedSdpTest : public testing::TestWithParam<Sdp> {};

TEST_P(AcceptedSdpTest, Parses) {
    auto parsed = SessionDescription::parse(GetParam().text, SdpType::answer);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->sdp(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, AcceptedSdpTest,
    testing::Values(
        Sdp{"ChromiumToChromium", chromium_to_chromium_answer},
        Sdp{"EveryKindOfLine",
            "v=0\r\n"
            "o=jdoe 2890844526 2890842807 IN IP4 198.51.100.1\r\n"
            "s=SDP Seminar\r\n"
            "i=A Seminar on the session description protocol\r\n"
            "u=http://www.example.com/seminars/sdp%20notes.pdf\r\n"
            "e=j.doe@example.com (Jane Doe)\r\n"
            "e=Jane Doe <j.doe@example.com>\r\n"
            "p=+1 617 555-6011\r\n"
            "p=Jane Doe <+1 617 555-6011>\r\n"
            "c=IN IP4 233.252.0.1/127/2\r\n"
            "b=AS:2000\r\n"
            "t=2873397496 2873404696\r\n"
            "r=604800 3600 0 90000\r\n"
            "r=7d 1h 0 25h\r\n"
            "t=0 0\r\n"
            "z=2882844526 -1h 2898848070 0\r\n"
            "k=prompt\r\n"
            "a=recvonly\r\n"
            "m=audio 49170 RTP/AVP 0\r\n"
            "i=the audio\r\n"
            "b=AS:64\r\n"
            "k=clear:secret\r\n"
            "m=video 51372/2 RTP/AVP 99\r\n"
            "c=IN IP6 2001:db8::1\r\n"
            "c=IN IP6 ff15::101/3\r\n"
            "a=rtpmap:99 h263-1998/90000\r\n"},
        Sdp{"SpaceAsSessionName", replaced(minimal_answer, "s=-", "s= ")},
        Sdp{"HostNames", replaced(replaced(minimal_answer, "IN IP4 127.0.0.1", "IN IP4 localhost"),
                                  "c=IN IP4 127.0.0.1", "c=IN IP4 agent.example.com")},
        Sdp{"OtherNetworks", replaced(minimal_answer, "c=IN IP4 127.0.0.1", "c=TN RFC2543 5.6.7")},
        Sdp{"ConnectionAtSessionLevelOnly",
            "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"},
        Sdp{"NoLastLineEnd",
            "v=0\no=- 1 1 IN IP4 127.0.0.1\ns=-\nt=0 0\n"
            "m=video 9 RTP/AVP 96\nc=IN IP4 127.0.0.1"}),
    name_of<Sdp>);

TEST(SessionDescriptionTest, KeepsAnAcceptedTextAndItsType) {
    auto parsed = SessionDescription::parse(minimal_answer, SdpType::answer);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->type(), SdpType::answer);
    EXPECT_EQ(parsed->sdp(), minimal_answer);
}

// A peer connection whose H.264 offer is its local description, waiting for the answer.
class OfferedPeerTest : public test::RuntimeFixture {
  protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        if (HasFatalFailure()) return;
        auto codec = default_h264_codec();
        codec.fmtp = "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f";
        auto peer = PeerConnection::create(handle(), {.media = {.video_codecs = {codec}}});
        ASSERT_TRUE(peer) << peer.error().text();
        peer_ = *peer;
        auto track = create_sample_track(handle(), MediaKind::video, 120);
        ASSERT_TRUE(track) << track.error().text();
        auto added = peer_->add_track(track->track, 90000, 96);
        ASSERT_TRUE(added) << added.error().text();
        auto offer = handle().block_on(peer_->create_offer());
        ASSERT_TRUE(offer) << offer.error().text();
        auto set = handle().block_on(peer_->set_local_description(*offer));
        ASSERT_TRUE(set) << set.error().text();
    }

    std::expected<void, Error> apply(const std::string& text) {
        auto answer = SessionDescription::parse(text, SdpType::answer);
        if (!answer) return std::unexpected(answer.error());
        return handle().block_on(peer_->set_remote_description(*answer));
    }

    std::shared_ptr<PeerConnection> peer_;
};

class BrowserAnswerTest : public OfferedPeerTest, public testing::WithParamInterface<Sdp> {};

TEST_P(BrowserAnswerTest, IsApplied) {
    auto applied = apply(GetParam().text);
    EXPECT_TRUE(applied) << applied.error().text();
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, BrowserAnswerTest,
    testing::Values(Sdp{"Chromium", chromium_answer},
                    Sdp{"ChromiumWithLineFeeds", with_line_feeds(chromium_answer)},
                    Sdp{"ChromiumWithoutLastLineEnd",
                        chromium_answer.substr(0, chromium_answer.size() - 2)},
                    Sdp{"Firefox", firefox_answer},
                    Sdp{"FirefoxWithLineFeeds", with_line_feeds(firefox_answer)}),
    name_of<Sdp>);

struct BrokenAnswer {
    const char* name;
    std::string text;
    std::string error;

    friend void PrintTo(const BrokenAnswer& broken, std::ostream* out) { *out << broken.name; }
};

class BrokenAnswerTest : public OfferedPeerTest,
                         public testing::WithParamInterface<BrokenAnswer> {};

TEST_P(BrokenAnswerTest, IsRefusedAndTheOfferStaysForAValidOne) {
    ASSERT_NE(GetParam().text, chromium_answer) << "the case changes nothing";
    auto refused = apply(GetParam().text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), GetParam().error);

    auto applied = apply(chromium_answer);
    EXPECT_TRUE(applied) << applied.error().text();
}

const std::string out_of_place = "failed to parse SDP: line ";

INSTANTIATE_TEST_SUITE_P(
    NotSdp, BrokenAnswerTest,
    testing::Values(
        BrokenAnswer{"Prose", "hello technician",
                     "failed to parse SDP: line 1 is not of the form <type>=<value>"},
        BrokenAnswer{"Json", "{\"sdp\":\"v=0\"}",
                     "failed to parse SDP: line 1 is not of the form <type>=<value>"},
        BrokenAnswer{"EmptyLine", chromium_with("s=-\r\n", "s=-\r\n\r\n"),
                     "failed to parse SDP: line 4 is not of the form <type>=<value>"},
        BrokenAnswer{"Empty", "", "missing required line: v= as the first line"},
        BrokenAnswer{"WithoutVersion", chromium_without("v=0\r\n"),
                     "missing required line: v= as the first line"},
        BrokenAnswer{"VersionOne", chromium_with("v=0", "v=1"), "unsupported value: v=1"},
        BrokenAnswer{"WithoutMedia", "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n",
                     "missing required line: m="},
        BrokenAnswer{"WithoutOrigin",
                     chromium_without("o=- 4924200246358919589 2 IN IP4 127.0.0.1\r\n"),
                     "missing required line: o="},
        BrokenAnswer{"WithoutSessionName", chromium_without("s=-\r\n"),
                     "missing required line: s="},
        BrokenAnswer{"WithoutTiming", chromium_without("t=0 0\r\n"), "missing required line: t="},
        BrokenAnswer{"WithoutConnection", chromium_without("c=IN IP4 192.0.2.2\r\n"),
                     "missing required line: c= at session level or in media section 1"},
        BrokenAnswer{"SecondMediaWithoutConnection",
                     chromium_answer + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\n",
                     "missing required line: c= at session level or in media section 2"},
        BrokenAnswer{"AttributeBeforeTiming",
                     chromium_with("t=0 0\r\na=group:BUNDLE video0\r\n",
                                   "a=group:BUNDLE video0\r\nt=0 0\r\n"),
                     "missing required line: t="}),
    name_of<BrokenAnswer>);

// SDP that the stack itself refuses, in its own words.
INSTANTIATE_TEST_SUITE_P(Stack, BrokenAnswerTest,
                         testing::Values(BrokenAnswer{
                             "WithoutFingerprint", chromium_without(chromium_fingerprint),
                             "protocol error: No fingerprint lines in sdp for media 0"}),
                         name_of<BrokenAnswer>);

INSTANTIATE_TEST_SUITE_P(
    OutOfOrder, BrokenAnswerTest,
    testing::Values(BrokenAnswer{"SecondSessionName", chromium_after("s=-\r\n", "s=again\r\n"),
                                 out_of_place + "4 is out of place: s=again"},
                    BrokenAnswer{"SessionConnectionAfterAttributes",
                                 chromium_after("a=msid-semantic: WMS\r\n", "c=IN IP4 0.0.0.0\r\n"),
                                 out_of_place + "7 is out of place: c=IN IP4 0.0.0.0"},
                    BrokenAnswer{"TimingInMedia",
                                 chromium_after("c=IN IP4 192.0.2.2\r\n", "t=0 0\r\n"),
                                 out_of_place + "9 is out of place: t=0 0"},
                    BrokenAnswer{"MediaConnectionAfterAttributes",
                                 chromium_after("a=rtcp-rsize\r\n", "c=IN IP4 0.0.0.0\r\n"),
                                 out_of_place + "20 is out of place: c=IN IP4 0.0.0.0"},
                    BrokenAnswer{"UnknownType", chromium_answer + "x=1\r\n",
                                 out_of_place + "24 has an unknown type: x=1"}),
    name_of<BrokenAnswer>);

INSTANTIATE_TEST_SUITE_P(
    Values, BrokenAnswerTest,
    testing::Values(
        BrokenAnswer{"OriginOfFiveFields",
                     chromium_with("o=- 4924200246358919589 2 ", "o=- 4924200246358919589 "),
                     "unsupported value: o=- 4924200246358919589 IN IP4 127.0.0.1"},
        BrokenAnswer{"OriginWithWordAsSessionId",
                     chromium_with("o=- 4924200246358919589 ", "o=- session "),
                     "unsupported value: o=- session 2 IN IP4 127.0.0.1"},
        BrokenAnswer{"OriginWithIpv6AddressAsIpv4", chromium_with("IN IP4 127.0.0.1", "IN IP4 ::1"),
                     "unsupported value: o=- 4924200246358919589 2 IN IP4 ::1"},
        BrokenAnswer{"EmptySessionName", chromium_with("s=-", "s="), "unsupported value: s="},
        BrokenAnswer{"CarriageReturnInsideALine", chromium_with("s=-", "s=-\rx"),
                     "unsupported value: s=-\rx"},
        BrokenAnswer{"EmailWithoutAddress", chromium_after("s=-\r\n", "e=jane\r\n"),
                     "unsupported value: e=jane"},
        BrokenAnswer{"PhoneInWords", chromium_after("s=-\r\n", "p=call me\r\n"),
                     "unsupported value: p=call me"},
        BrokenAnswer{"UriWithSpace", chromium_after("s=-\r\n", "u=http://example.com/a b\r\n"),
                     "unsupported value: u=http://example.com/a b"},
        BrokenAnswer{"TimingOfOneField", chromium_with("t=0 0", "t=0"), "unsupported value: t=0"},
        BrokenAnswer{"TimingTooShort", chromium_with("t=0 0", "t=12345 0"),
                     "unsupported value: t=12345 0"},
        BrokenAnswer{"RepeatWithoutOffsets", chromium_after("t=0 0\r\n", "r=604800\r\n"),
                     "unsupported value: r=604800"},
        BrokenAnswer{"ZoneWithoutOffset", chromium_after("t=0 0\r\n", "z=2882844526\r\n"),
                     "unsupported value: z=2882844526"},
        BrokenAnswer{"EmptyKey", chromium_after("t=0 0\r\n", "k=\r\n"), "unsupported value: k="},
        BrokenAnswer{"MediaX", chromium_with("m=video 57632 UDP/TLS/RTP/SAVPF 96", "m=x"),
                     "unsupported value: m=x"},
        BrokenAnswer{"MediaWithoutFormats", chromium_with("SAVPF 96", "SAVPF"),
                     "unsupported value: m=video 57632 UDP/TLS/RTP/SAVPF"},
        BrokenAnswer{"MediaWithWordAsPort", chromium_with("m=video 57632", "m=video port"),
                     "unsupported value: m=video port UDP/TLS/RTP/SAVPF 96"},
        BrokenAnswer{"MediaWithDoubleSpace", chromium_with("SAVPF 96", "SAVPF  96"),
                     "unsupported value: m=video 57632 UDP/TLS/RTP/SAVPF  96"},
        BrokenAnswer{"ConnectionWithoutAddress", chromium_with("c=IN IP4 192.0.2.2", "c=IN IP4"),
                     "unsupported value: c=IN IP4"},
        BrokenAnswer{"UnicastConnectionWithTtl",
                     chromium_with("c=IN IP4 192.0.2.2", "c=IN IP4 192.0.2.2/127"),
                     "unsupported value: c=IN IP4 192.0.2.2/127"},
        BrokenAnswer{"BandwidthWithoutValue", chromium_after("c=IN IP4 192.0.2.2\r\n", "b=AS\r\n"),
                     "unsupported value: b=AS"},
        BrokenAnswer{"AttributeWithoutName", chromium_with("a=ice-options:", "a=:"),
                     "unsupported value: a=:trickle"},
        BrokenAnswer{"AttributeNameWithSpace", chromium_with("a=ice-options:", "a=ice options:"),
                     "unsupported value: a=ice options:trickle"},
        BrokenAnswer{"AttributeWithEmptyValue", chromium_with("a=mid:video0", "a=mid:"),
                     "unsupported value: a=mid:"}),
    name_of<BrokenAnswer>);

}  // namespace
}  // namespace lintova::webrtc
