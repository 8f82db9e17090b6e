/*
 * Exercises the HTTPS client's post_json and get against a local test support service, with faults
 * set per request: statuses, cut bodies, redirects, hang-ups after partial heads, untrusted
 * certificates and delays. Tests read back what the service received to check the method, path,
 * headers and body, or to check that nothing was sent. An outcome is either a reply with a status,
 * a body and whether the body arrived whole, or an error whose kind separates status, I/O, TLS,
 * timeout, redirect, unreachable and invalid URL failures.
 */
#include "platform/http/client.h"

#include <gtest/gtest.h>

#include "tests/support/closed_port.h"
#include "tests/support/support_service.h"

namespace lintova::http {
namespace {

using test::ServiceFault;
using test::SupportService;

// The registration body most tests post; the service's reply in the first test carries the same
// code, which later appears in the status path.
constexpr const char* kRegistration =
    R"({"code":"ABCD-EFGH","device_id":"d","name":"n","platform":"windows","public_key":"k"})";

class HttpClientTest : public ::testing::Test {
  protected:
    // URLs are built on the service's origin, so each test reaches the instance its own fixture
    // started.
    std::string url(const std::string& path) const { return service_.origin() + path; }
    Outcome register_device() { return post_json(url("/v1/tessel/start"), kRegistration); }

    SupportService service_;
};

TEST_F(HttpClientTest, PostsJsonAndReadsTheReply) {
    const Outcome outcome = register_device();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->body, R"({"code":"ABCD-EFGH"})");
    EXPECT_TRUE(outcome->body_complete);

    const auto received = service_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/v1/tessel/start");
    EXPECT_EQ(received[0].body, kRegistration);
    EXPECT_EQ(received[0].headers.at("content-type"), "application/json");
    // at() throws if the header is missing, which fails the test as surely as a wrong value would.
    EXPECT_EQ(received[0].headers.at("user-agent"), "Lintova/0.1.0");
}

TEST_F(HttpClientTest, ACookieTheServiceSetsIsNotSentWithTheNextRequest) {
    // A Secure cookie on path / covers every later request, so a client that kept cookies would
    // send it back; its absence on the second request shows that none are kept.
    service_.set_fault({.set_cookie = "visit=1; Path=/; Secure"});
    ASSERT_TRUE(register_device().has_value());
    ASSERT_TRUE(register_device().has_value());
    const auto received = service_.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(received[1].headers.contains("cookie")) << received[1].headers.at("cookie");
}

TEST_F(HttpClientTest, GetsWithoutBodyOrContentType) {
    ASSERT_TRUE(register_device().has_value());
    // The registration is cleared from the log so that only the GET is counted below.
    service_.clear_received();
    const Outcome outcome = get(url("/v1/tessel/ABCD-EFGH/status?public_key=k"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->body, R"({"state":"waiting_for_technician"})");

    const auto received = service_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/v1/tessel/ABCD-EFGH/status?public_key=k");
    EXPECT_EQ(received[0].body, "");
    EXPECT_FALSE(received[0].headers.contains("content-type"));
}

TEST_F(HttpClientTest, StatusFailuresCarryTheirStatus) {
    // Client and server errors alike become a Status error that carries the code, not a reply.
    for (const int status : {400, 404, 500, 503}) {
        service_.set_fault({.status = status});
        const Outcome outcome = register_device();
        ASSERT_FALSE(outcome.has_value()) << status;
        EXPECT_EQ(outcome.error().kind, ErrorKind::Status) << status;
        EXPECT_EQ(outcome.error().status, status);
        EXPECT_TRUE(outcome.error().is_status(status));
    }
}

TEST_F(HttpClientTest, ABodyCutShortIsStillTheAnswerItsStatusSays) {
    // A 200 with a cut body is still a reply, marked by body_complete being false. The 404 cut the
    // same way below stays a Status error.
    service_.set_fault({.cut_body = true});
    const Outcome reply = register_device();
    ASSERT_TRUE(reply.has_value()) << static_cast<int>(reply.error().kind);
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->body_complete);

    service_.set_fault({.status = 404, .cut_body = true});
    const Outcome missing = register_device();
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is_status(404));
}

TEST_F(HttpClientTest, FollowsFiveRedirectsButNotSix) {
    service_.set_fault({.redirects = 5});
    const Outcome followed = register_device();
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->body, R"({"code":"ABCD-EFGH"})");
    // A 307 keeps the method and the body on every hop.
    const auto received = service_.received();
    // Five redirects make six requests, the first one plus five hops. With six redirects the
    // client stops and returns TooManyRedirects.
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received.back().method, "POST");
    EXPECT_EQ(received.back().body, kRegistration);

    service_.set_fault({.redirects = 6});
    const Outcome refused = register_device();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::TooManyRedirects);
}

// Whatever the hops before it answered, the last one decides: without the whole head of an
// HTTP reply, closed in good order or not, there is no reply, however much of it came.
TEST_F(HttpClientTest, ALastHopWithoutAWholeHttpHeadIsAnIoFailure) {
    const struct {
        const char* name;
        std::string head;
    } cuts[] = {
        {"nothing", ""},
        {"a status line only", "HTTP/1.1 200 OK\r\n"},
        {"half a header", "HTTP/1.1 200 OK\r\nContent-Type: appl"},
        {"an interim head, then half the final one",
         "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Le"},
        {"something that is not HTTP", "SSH-2.0-OpenSSH_9.2p1\r\n"},
    };
    for (const int redirects : {0, 1, 5}) {
        for (const auto& [name, head] : cuts) {
            // hang_up closes the connection after partial_head on the last hop. Every cut must end
            // as an Io error, whether 0, 1 or 5 redirects came before it.
            service_.set_fault({.redirects = redirects, .hang_up = true, .partial_head = head});
            const Outcome outcome = register_device();
            // A reply is reported with its status, and the loop goes on, so every case is tried
            // instead of stopping at the first.
            if (outcome) {
                ADD_FAILURE() << redirects << " redirects, then " << name << ": a reply, status "
                              << outcome->status;
                continue;
            }
            EXPECT_EQ(outcome.error().kind, ErrorKind::Io)
                << redirects << " redirects, then " << name;
        }
    }
}

TEST_F(HttpClientTest, RefusesACertificateOutsideTheBuiltInStore) {
    // The handshake fails with Tls, and the empty log shows that no request reached the service.
    service_.set_fault({.untrusted = true});
    const Outcome outcome = register_device();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ErrorKind::Tls);
    EXPECT_TRUE(service_.received().empty());
}

TEST_F(HttpClientTest, AStalledAnswerEndsAsATransportFailure) {
    service_.set_fault({.delay_seconds = 30});
    // A 200 ms answer timeout against a 30 s delay ends as TimedOut long before the service would
    // answer.
    const Outcome outcome = post_json(url("/v1/tessel/start"), kRegistration,
                                      {.answer_timeout = std::chrono::milliseconds(200)});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ErrorKind::TimedOut);
}

TEST_F(HttpClientTest, RefusesUrlsThatAreNotHttps) {
    for (const std::string bad :
         {"http://127.0.0.1:1/", "https://", "ftp://127.0.0.1/", "nonsense"}) {
        const Outcome outcome = get(bad);
        ASSERT_FALSE(outcome.has_value()) << bad;
        EXPECT_NE(outcome.error().kind, ErrorKind::Status) << bad;
    }
    EXPECT_EQ(get("http://127.0.0.1:1/").error().kind, ErrorKind::InvalidUrl);
}

// Curl would send a URL cut at a NUL, that is a request to another URL.
TEST_F(HttpClientTest, AUrlWithAControlByteIsRefusedBeforeAnythingIsSent) {
    for (const char control : {'\0', '\x01', '\n', '\x7f'}) {
        // Both get and post_json must refuse the URL, and the empty log at the end shows that
        // neither reached the service.
        const std::string garbled = url("/v1/tessel/start") + control + "/ignored";
        const Outcome got = get(garbled);
        ASSERT_FALSE(got.has_value()) << int(control);
        EXPECT_EQ(got.error().kind, ErrorKind::InvalidUrl) << int(control);
        const Outcome posted = post_json(garbled, kRegistration);
        ASSERT_FALSE(posted.has_value()) << int(control);
        EXPECT_EQ(posted.error().kind, ErrorKind::InvalidUrl) << int(control);
    }
    EXPECT_TRUE(service_.received().empty());
}

TEST(HttpClientUnreachableTest, AClosedPortIsATransportFailure) {
    const test::ClosedPort closed;
    // The request goes to the port test::ClosedPort gives, and the failure must be Unreachable
    // rather than Io or TimedOut.
    const Outcome outcome = get("https://127.0.0.1:" + std::to_string(closed.port()) + "/");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ErrorKind::Unreachable);
}

}  // namespace
}  // namespace lintova::http
