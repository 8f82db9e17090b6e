/*
 * Tests SDP parsing and the applying of answers, using captured and hand-written texts plus
 * variants that edit one line of chromium_answer. Texts that answer no offer here are only parsed,
 * and the kept text must equal the input byte for byte. For the rest, OfferedPeerTest gives each
 * test a peer whose H.264 offer is already its local description, and apply runs parse and then
 * set_remote_description. A broken answer must fail with an exact error text, after which
 * chromium_answer must still apply on the same peer, so a refusal may not disturb the pending
 * offer.
 */
#include "platform/webrtc/session_description.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/webrtc/peer_connection.h"
#include "tests/support/runtime_fixture.h"

namespace lintova::webrtc {
namespace {

// Kept apart from chromium_answer, which includes it by concatenation, so the WithoutFingerprint
// case can remove exactly this line, line end included.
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

// Headless Chromium's answers to this stack's offer, taken in a network namespace where it found
// no address to gather, so they carry no candidates. Without H.264 in its codec preferences, as
// a browser without H.264 answers: the video is rejected.
const std::string chromium_without_h264 =
    "v=0\r\n"
    "o=- 6923581682304358978 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE\r\n"
    "a=msid-semantic: WMS\r\n"
    "m=video 0 UDP/TLS/RTP/SAVPF 0\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:kz38\r\n"
    "a=ice-pwd:iiQnUF2O64wOewOJKDE+BYia\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 "
    "52:82:D2:41:CF:70:D5:C7:51:DA:D4:43:86:E4:29:A8:E6:10:A8:A2:EF:69:49:00:35:42:99:9A:E5:A6:76:"
    "C2\r\n"
    "a=setup:active\r\n"
    "a=mid:video0\r\n"
    "a=recvonly\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n";

// Once its transceiver has been stopped.
const std::string chromium_stopped =
    "v=0\r\n"
    "o=- 1803457146832084723 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE video0\r\n"
    "a=msid-semantic: WMS\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:5LR1\r\n"
    "a=ice-pwd:3Q5l02sAQHuLHh/sdMziKjBC\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 "
    "04:4C:E5:48:99:20:AE:BC:07:CB:20:89:0E:27:85:1D:34:10:1C:65:05:68:EA:BF:6E:53:9B:F2:45:F8:37:"
    "55\r\n"
    "a=setup:active\r\n"
    "a=mid:video0\r\n"
    "a=inactive\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=rtcp-fb:96 ccm fir\r\n"
    "a=rtcp-fb:96 nack pli\r\n"
    "a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n";

// Firefox's answer without H.264, written by hand after the shape that Firefox is known to
// send for a rejected section: port 0, inactive, its first own codec, no ICE or DTLS lines.
const std::string firefox_without_h264 =
    "v=0\r\n"
    "o=mozilla...THIS_IS_SDPARTA-99.0 5108249207428291043 0 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=fingerprint:sha-256 "
    "3B:8E:61:D4:0A:F2:97:1C:5E:B8:24:6D:C3:70:9A:E1:4F:08:B5:62:D9:1A:7C:E3:56:80:2F:BD:94:11:C6:"
    "E7\r\n"
    "a=ice-options:trickle\r\n"
    "a=msid-semantic:WMS *\r\n"
    "m=video 0 UDP/TLS/RTP/SAVPF 120\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=inactive\r\n"
    "a=mid:video0\r\n"
    "a=rtpmap:120 VP8/90000\r\n";

// Headless Chromium's own receive-only video offer, cut to VP8 and one H.264 codec with their
// retransmissions and to the first header extensions, as a technician page might post it
// in place of an answer.
const std::string chromium_offer =
    "v=0\r\n"
    "o=- 6727726550827153966 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0\r\n"
    "a=extmap-allow-mixed\r\n"
    "a=msid-semantic: WMS\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97 108 109\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:gIhj\r\n"
    "a=ice-pwd:520Jw0CFFMKWe66xmAG8CsM5\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 "
    "D3:E1:EE:84:2E:AC:A4:AB:89:FA:DD:90:E5:8F:0F:A1:14:D6:73:4D:18:F6:FA:95:04:36:DA:FA:77:24:C3:"
    "E1\r\n"
    "a=setup:actpass\r\n"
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
    "a=rtpmap:96 VP8/90000\r\n"
    "a=rtcp-fb:96 goog-remb\r\n"
    "a=rtcp-fb:96 transport-cc\r\n"
    "a=rtcp-fb:96 ccm fir\r\n"
    "a=rtcp-fb:96 nack\r\n"
    "a=rtcp-fb:96 nack pli\r\n"
    "a=rtpmap:97 rtx/90000\r\n"
    "a=fmtp:97 apt=96\r\n"
    "a=rtpmap:108 H264/90000\r\n"
    "a=rtcp-fb:108 goog-remb\r\n"
    "a=rtcp-fb:108 transport-cc\r\n"
    "a=rtcp-fb:108 ccm fir\r\n"
    "a=rtcp-fb:108 nack\r\n"
    "a=rtcp-fb:108 nack pli\r\n"
    "a=fmtp:108 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
    "a=rtpmap:109 rtx/90000\r\n"
    "a=fmtp:109 apt=108\r\n";

// Firefox's receive-only video offer, written by hand after the shape of firefox_answer, with
// VP8 and H.264 and their retransmissions.
const std::string firefox_offer =
    "v=0\r\n"
    "o=mozilla...THIS_IS_SDPARTA-99.0 2957367046513297611 0 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=fingerprint:sha-256 "
    "A4:51:0C:E9:7B:26:D8:13:F0:6A:92:3E:C5:48:B7:0D:61:F4:2C:9E:85:17:D3:6B:A0:4F:E2:39:7C:C1:58:"
    "0A\r\n"
    "a=group:BUNDLE 0\r\n"
    "a=ice-options:trickle\r\n"
    "a=msid-semantic:WMS *\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 120 124 126 127\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=recvonly\r\n"
    "a=extmap:3 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=fmtp:126 profile-level-id=42e01f;level-asymmetry-allowed=1;packetization-mode=1\r\n"
    "a=fmtp:120 max-fs=12288;max-fr=60\r\n"
    "a=fmtp:124 apt=120\r\n"
    "a=fmtp:127 apt=126\r\n"
    "a=ice-pwd:d3c81f6e0a2b94577e1c5fa3b86d2049\r\n"
    "a=ice-ufrag:7e3a9c12\r\n"
    "a=mid:0\r\n"
    "a=rtcp-fb:120 nack\r\n"
    "a=rtcp-fb:120 nack pli\r\n"
    "a=rtcp-fb:120 ccm fir\r\n"
    "a=rtcp-fb:120 goog-remb\r\n"
    "a=rtcp-fb:120 transport-cc\r\n"
    "a=rtcp-fb:126 nack\r\n"
    "a=rtcp-fb:126 nack pli\r\n"
    "a=rtcp-fb:126 ccm fir\r\n"
    "a=rtcp-fb:126 goog-remb\r\n"
    "a=rtcp-fb:126 transport-cc\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n"
    "a=rtpmap:120 VP8/90000\r\n"
    "a=rtpmap:124 rtx/90000\r\n"
    "a=rtpmap:126 H264/90000\r\n"
    "a=rtpmap:127 rtx/90000\r\n"
    "a=setup:actpass\r\n"
    "a=ssrc:2148562377 cname:{8d0f3b6e-52a1-4c9d-b7e4-19f6a0c3d285}\r\n";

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

// The smallest text these tests parse: v=, o=, s=, t= and one m= section with its own c=.
// AcceptedSdpTest derives grammar cases from it by replacing single fields.
const std::string minimal_answer =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 127.0.0.1\r\n";

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Only the first match changes, and if from is absent the text comes back as it was; for
    // example replaced("a b a", "a", "c") gives "c b a".
    if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Every call starts again from the unchanged chromium_answer, so each result differs from it in
// one place.
std::string chromium_with(std::string_view from, std::string_view to) {
    return replaced(chromium_answer, from, to);
}

// The argument must include its own "\r\n", as every caller here passes; otherwise an empty line
// is left behind, which the EmptyLine case shows is refused.
std::string chromium_without(std::string_view line) { return chromium_with(line, ""); }

// Inserts added right after line, which must end in "\r\n" so that added starts a line of its own;
// when added has no line end, as in LongLineOutOfPlace, the next original line runs on into it.
std::string chromium_after(std::string_view line, std::string_view added) {
    return chromium_with(line, std::string(line) + std::string(added));
}

// Gives a text whose lines end in a bare CR, so the parser sees one single line, as
// CarriageReturnLineEnds relies on.
std::string with_carriage_returns(std::string text) {
    // Erasing at + 1 drops the LF and keeps the CR; the search resumes at that CR, which is now
    // followed by the next line's first byte, so the same pair is never found twice.
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at + 1, 1);
    return text;
}

std::string repeated(std::string_view text, int times) {
    std::string repeats;
    for (int i = 0; i < times; ++i) repeats += text;
    return repeats;
}

// Gives a text whose lines end in a bare LF by erasing the CR of each CRLF; the search resumes at
// the kept LF, so no pair is skipped. The browser cases use it to show that bare LF line ends are
// accepted.
std::string with_line_feeds(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// One named SDP case for a parameterized suite.
struct Sdp {
    // Must be unique within its suite and made only of letters, digits and underscores, because
    // name_of turns it into the gtest test name.
    const char* name;
    std::string text;

    // gtest calls this to print a case's parameter, so a failure shows the case name rather than
    // the whole SDP text.
    friend void PrintTo(const Sdp& sdp, std::ostream* out) { *out << sdp.name; }
};

// Name generator for INSTANTIATE_TEST_SUITE_P; it serves any case type with a name member, here
// Sdp and BrokenAnswer.
template <class Case>
std::string name_of(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// SDP that answers no offer of this stack, so it is only parsed: Chromium answering itself,
// and lines that the grammar allows but answers never carry.
class AcceptedSdpTest : public testing::TestWithParam<Sdp> {};

// Besides parsing, sdp() must return the input byte for byte, so NoLastLineEnd keeps its bare LF
// ends and its missing final line end.
TEST_P(AcceptedSdpTest, Parses) {
    // Parsed as an answer even though no offer exists; only the grammar is checked and nothing is
    // applied.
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

// Uses the smallest text that parses, so the kept text and type are checked without any attribute
// lines.
TEST(SessionDescriptionTest, KeepsAnAcceptedTextAndItsType) {
    auto parsed = SessionDescription::parse(minimal_answer, SdpType::answer);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->type(), SdpType::answer);
    EXPECT_EQ(parsed->sdp(), minimal_answer);
}

// A peer connection whose H.264 offer is its local description, waiting for the answer.
class OfferedPeerTest : public test::RuntimeFixture {
  protected:
    // Builds the peer, adds one video track, then creates and sets the offer, in that order: the
    // offer is made after the track is added, and it is the local description before any apply.
    void SetUp() override {
        RuntimeFixture::SetUp();
        // A fatal failure inside RuntimeFixture::SetUp only ends that call, so without this check
        // the code below would run after the fixture's own setup failed.
        if (HasFatalFailure()) return;
        auto codec = default_h264_codec();
        // The same fmtp parameters, in the same order, as the a=fmtp:96 line in chromium_answer;
        // firefox_answer lists them in another order and still applies.
        codec.fmtp = "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f";
        auto peer = PeerConnection::create(handle(), {.media = {.video_codecs = {codec}}});
        ASSERT_TRUE(peer) << peer.error().text();
        peer_ = *peer;
        auto track = create_sample_track(handle(), MediaKind::video, 120);
        ASSERT_TRUE(track) << track.error().text();
        // 90000 and 96 match the H264/90000 clock rate and payload type 96 in chromium_answer's m=
        // and a=rtpmap:96 lines.
        auto added = peer_->add_track(track->track, 90000, 96);
        ASSERT_TRUE(added) << added.error().text();
        // block_on waits for the asynchronous call on the runtime, so the offer exists before
        // set_local_description takes it.
        auto offer = handle().block_on(peer_->create_offer());
        ASSERT_TRUE(offer) << offer.error().text();
        auto set = handle().block_on(peer_->set_local_description(*offer));
        ASSERT_TRUE(set) << set.error().text();
    }

    // Parses text as an answer and sets it as the remote description. A parse error returns before
    // the peer is touched, so parse errors and stack errors reach the caller as the same Error
    // type and are compared by text.
    std::expected<void, Error> apply(const std::string& text) {
        auto answer = SessionDescription::parse(text, SdpType::answer);
        if (!answer) return std::unexpected(answer.error());
        return handle().block_on(peer_->set_remote_description(*answer));
    }

    std::shared_ptr<PeerConnection> peer_;
};

// Runs each Sdp case against a fresh peer with a pending H.264 offer.
class BrowserAnswerTest : public OfferedPeerTest, public testing::WithParamInterface<Sdp> {};

// The streamed error() is only evaluated when applied holds an error, because gtest builds the
// message only on failure.
TEST_P(BrowserAnswerTest, IsApplied) {
    auto applied = apply(GetParam().text);
    EXPECT_TRUE(applied) << applied.error().text();
}

// The same answers with CRLF, with bare LF and, for chromium_answer, with the last line's CRLF
// dropped: substr stops two bytes short of the end.
INSTANTIATE_TEST_SUITE_P(
    Browsers, BrowserAnswerTest,
    testing::Values(Sdp{"Chromium", chromium_answer},
                    Sdp{"ChromiumWithLineFeeds", with_line_feeds(chromium_answer)},
                    Sdp{"ChromiumWithoutLastLineEnd",
                        chromium_answer.substr(0, chromium_answer.size() - 2)},
                    Sdp{"Firefox", firefox_answer},
                    Sdp{"FirefoxWithLineFeeds", with_line_feeds(firefox_answer)}),
    name_of<Sdp>);

// Answers that the stack takes and that still receive the video.
INSTANTIATE_TEST_SUITE_P(
    Variants, BrowserAnswerTest,
    testing::Values(Sdp{"WithoutDirection", chromium_without("a=recvonly\r\n")},
                    Sdp{"SendingBack", chromium_with("a=recvonly", "a=sendrecv")},
                    Sdp{"PassiveRole", chromium_with("a=setup:active", "a=setup:passive")}),
    name_of<Sdp>);

// A case that must be refused: text is applied, and error is the exact string that error().text()
// must return.
struct BrokenAnswer {
    const char* name;
    std::string text;
    std::string error;
    // The case's text is then the connection's own offer.
    bool echoes_the_offer = false;

    // Prints only the name, so a failing case does not dump its long SDP into the test output.
    friend void PrintTo(const BrokenAnswer& broken, std::ostream* out) { *out << broken.name; }
};

// Runs each BrokenAnswer case against a fresh peer with a pending H.264 offer.
class BrokenAnswerTest : public OfferedPeerTest,
                         public testing::WithParamInterface<BrokenAnswer> {};

// Two applies on one peer: the broken text must fail with the expected message, then the unchanged
// chromium_answer must succeed, which shows that the refusal left the offer in place.
TEST_P(BrokenAnswerTest, IsRefusedAndTheOfferStaysForAValidOne) {
    // The peer's own offer is known only after SetUp, so cases with echoes_the_offer leave text
    // empty and take the offer here.
    const auto text =
        GetParam().echoes_the_offer ? peer_->local_description()->sdp() : GetParam().text;
    // Stops a case whose replacement found nothing and so left chromium_answer as it was.
    ASSERT_NE(text, chromium_answer) << "the case changes nothing";
    auto refused = apply(text);
    ASSERT_FALSE(refused);
    // Compared as a whole string, so any change to an error's wording, line number or cut must be
    // matched here.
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
                     "missing required line: c= at session level or in media section 2"}),
    name_of<BrokenAnswer>);

// Answers after which nothing could flow, refused before the stack takes them.
INSTANTIATE_TEST_SUITE_P(
    Declined, BrokenAnswerTest,
    testing::Values(
        BrokenAnswer{"ChromiumWithoutH264", chromium_without_h264,
                     "protocol error: the remote peer declined the video in media 0 (port 0)"},
        BrokenAnswer{"ChromiumWithItsTransceiverStopped", chromium_stopped,
                     "protocol error: the remote peer declined the video in media 0 (a=inactive)"},
        BrokenAnswer{"FirefoxWithoutH264", firefox_without_h264,
                     "protocol error: the remote peer declined the video in media 0 (port 0)"}),
    name_of<BrokenAnswer>);

// Texts that answer no offer of this connection; the stack would refuse each one only after it
// had given up its offer.
const std::string actpass_role =
    "protocol error: the answer's DTLS role for the video in media 0 is a=setup:actpass, not "
    "active or passive";

// ChromiumOffer and FirefoxOffer are refused for their a=setup:actpass, since an answer's role
// must be active or passive. TheOfferItself passes an empty text because echoes_the_offer makes
// the test use the peer's own offer, recognised by its a=ice-ufrag. In SendOnlyAtSessionLevel a
// session-level a=sendonly replaces a=msid-semantic and the media a=recvonly is removed, so media
// 0 is judged by the session-level direction.
INSTANTIATE_TEST_SUITE_P(
    NotAnAnswer, BrokenAnswerTest,
    testing::Values(
        BrokenAnswer{"ChromiumOffer", chromium_offer, actpass_role},
        BrokenAnswer{"FirefoxOffer", firefox_offer, actpass_role},
        BrokenAnswer{"TheOfferItself", "",
                     "protocol error: the answer is this connection's own offer (it has the "
                     "offer's a=ice-ufrag)",
                     true},
        BrokenAnswer{"SendOnly", chromium_with("a=recvonly", "a=sendonly"),
                     "protocol error: the answer would not receive the video in media 0 "
                     "(a=sendonly)"},
        BrokenAnswer{"SendOnlyAtSessionLevel",
                     replaced(chromium_with("a=msid-semantic: WMS\r\n", "a=sendonly\r\n"),
                              "a=recvonly\r\n", ""),
                     "protocol error: the answer would not receive the video in media 0 "
                     "(a=sendonly)"},
        BrokenAnswer{"ActPass", chromium_with("a=setup:active", "a=setup:actpass"), actpass_role}),
    name_of<BrokenAnswer>);

// SDP that the stack itself refuses, in its own words.
INSTANTIATE_TEST_SUITE_P(Stack, BrokenAnswerTest,
                         testing::Values(BrokenAnswer{
                             "WithoutFingerprint", chromium_without(chromium_fingerprint),
                             "protocol error: No fingerprint lines in sdp for media 0"}),
                         name_of<BrokenAnswer>);

INSTANTIATE_TEST_SUITE_P(
    OutOfOrder, BrokenAnswerTest,
    testing::Values(
        BrokenAnswer{"SecondSessionName", chromium_after("s=-\r\n", "s=again\r\n"),
                     out_of_place + "4 is out of place: s=again"},
        BrokenAnswer{"SessionConnectionAfterAttributes",
                     chromium_after("a=msid-semantic: WMS\r\n", "c=IN IP4 0.0.0.0\r\n"),
                     out_of_place + "7 is out of place: c=IN IP4 0.0.0.0"},
        BrokenAnswer{"TimingInMedia", chromium_after("c=IN IP4 192.0.2.2\r\n", "t=0 0\r\n"),
                     out_of_place + "9 is out of place: t=0 0"},
        BrokenAnswer{"MediaConnectionAfterAttributes",
                     chromium_after("a=rtcp-rsize\r\n", "c=IN IP4 0.0.0.0\r\n"),
                     out_of_place + "20 is out of place: c=IN IP4 0.0.0.0"},
        BrokenAnswer{"UnknownType", chromium_answer + "x=1\r\n",
                     out_of_place + "24 has an unknown type: x=1"},
        BrokenAnswer{"VersionNotFirst",
                     chromium_with("v=0\r\no=- 4924200246358919589 2 IN IP4 127.0.0.1\r\n",
                                   "o=- 4924200246358919589 2 IN IP4 127.0.0.1\r\nv=0\r\n"),
                     out_of_place + "2 is out of place: v=0"},
        BrokenAnswer{"AttributeBeforeTiming",
                     chromium_with("t=0 0\r\na=group:BUNDLE video0\r\n",
                                   "a=group:BUNDLE video0\r\nt=0 0\r\n"),
                     out_of_place + "4 is out of place: a=group:BUNDLE video0"},
        BrokenAnswer{"TimingAfterAttributes",
                     chromium_with("t=0 0\r\na=group:BUNDLE video0\r\na=msid-semantic: WMS\r\n",
                                   "a=group:BUNDLE video0\r\na=msid-semantic: WMS\r\nt=0 0\r\n"),
                     out_of_place + "6 is out of place: t=0 0"},
        BrokenAnswer{"RepeatBeforeTiming",
                     chromium_with("t=0 0\r\n", "r=604800 3600 0\r\nt=0 0\r\n"),
                     out_of_place + "4 is out of place: r=604800 3600 0"},
        BrokenAnswer{"ConnectionBeforeSessionName",
                     chromium_with("s=-\r\n", "c=IN IP4 0.0.0.0\r\ns=-\r\n"),
                     out_of_place + "3 is out of place: c=IN IP4 0.0.0.0"},
        BrokenAnswer{"LongLineOutOfPlace", chromium_after("s=-\r\n", "s=" + std::string(200, 'x')),
                     out_of_place + "4 is out of place: s=" + std::string(98, 'x') + "..."},
        BrokenAnswer{"LongLineOfUnknownType", chromium_answer + "x=" + std::string(200, 'x'),
                     out_of_place + "24 has an unknown type: x=" + std::string(98, 'x') + "..."},
        BrokenAnswer{"BandwidthBeforeMediaConnection",
                     chromium_after("m=video 57632 UDP/TLS/RTP/SAVPF 96\r\n", "b=AS:30\r\n"),
                     out_of_place + "8 is out of place: b=AS:30"}),
    name_of<BrokenAnswer>);

// Lines in the right place whose values are refused, each echoed after "unsupported value: ". Long
// lines are cut at 100 bytes or less: "a=ice options:" is 14 bytes plus 86 x. With "a=ice
// options:x" (15 bytes) and two-byte characters, 42 of them reach 99 bytes and a 43rd would end at
// byte 101, so the cut falls at 99 rather than inside a character. CarriageReturnLineEnds is a
// single line to the parser, so only its first 100 bytes are echoed.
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
                     "unsupported value: a=mid:"},
        // An echoed line is cut after 100 bytes, between characters.
        BrokenAnswer{
            "LongLine",
            chromium_with("a=ice-options:trickle", "a=ice options:" + std::string(200, 'x')),
            "unsupported value: a=ice options:" + std::string(86, 'x') + "..."},
        BrokenAnswer{
            "LongLineOfTwoByteCharacters",
            chromium_with("a=ice-options:trickle", "a=ice options:x" + repeated("\u00e9", 60)),
            "unsupported value: a=ice options:x" + repeated("\u00e9", 42) + "..."},
        BrokenAnswer{
            "CarriageReturnLineEnds", with_carriage_returns(chromium_answer),
            "unsupported value: " + with_carriage_returns(chromium_answer).substr(0, 100) + "..."}),
    name_of<BrokenAnswer>);

}  // namespace
}  // namespace lintova::webrtc
