/*
 * Exercises the service client's request functions against a local test support service that
 * records each request and can be told to fail in set ways. Each outcome is flattened to one
 * string: "ok:" plus the field a test cares about, "absent" for a missing signal, or the error
 * text. This lets tables compare results of different types. The fixture builds an identity, then
 * a device registration from its signing key, then a session carrying that registration's public
 * key. Tests register first and then send session requests. Tables check each request's method,
 * path and body, and the fixed text every request gives for each kind of failure; origin
 * normalisation is checked separately.
 */
#include "src/main/service_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "agents/desktop/src/lib/signing_key.h"
#include "tests/support/closed_port.h"
#include "tests/support/support_service.h"

namespace lintova {
namespace {

using namespace std::chrono_literals;
using test::ServiceFault;
using test::SupportService;

// Fixed values keep paths and bodies predictable; the remote ID also comes back as the start
// reply's code, hence the expected "ok:ABCD-EFGH".
constexpr const char* kRemoteId = "ABCD-EFGH";
constexpr const char* kDeviceId = "0b5f6a52-3c1d-4e7f-9a2b-6c8d0e1f2a3b";

// A request's outcome, flattened so one table can hold all seven: "ok:<what it read>",
// "absent" for the 404 that means "nothing yet", or the failure text.
using Flat = std::string;

// A success becomes "ok:" followed by whatever read extracts, and a failure becomes its error text
// unchanged; a status reply with state "declined" flattens to "ok:declined".
template <class T>
Flat flatten(const std::expected<T, std::string>& result, std::function<Flat(const T&)> read) {
    return result ? "ok:" + read(*result) : result.error();
}

// Void results have nothing to read, so success is the bare "ok:".
Flat flatten(const std::expected<void, std::string>& result) {
    return result ? "ok:" : result.error();
}

// An engaged result holding nullopt is the 404 case and gives "absent". Otherwise the generic
// overload runs, and since a failure returns its error before read is called, reply-> is reached
// only when a reply exists.
Flat flatten(const std::expected<std::optional<SignalResponse>, std::string>& result) {
    if (result && !*result) return "absent";
    return flatten<std::optional<SignalResponse>>(
        result, [](const std::optional<SignalResponse>& reply) { return reply->sdp; });
}

class ServiceClientTest : public ::testing::Test {
  public:
    // Members initialise in declaration order: service_ exists before session_ reads its origin,
    // and identity_ exists before registration_ takes its signing key.
    ServiceClientTest()
        : identity_{kDeviceId, kRemoteId, generate_signing_key()},
          registration_(identity_.signing_key, "Customer device", "windows"),
          session_{service_.origin(), kRemoteId, registration_.public_key} {}

    // Takes a server text rather than the session, so outcome rows can aim registration at
    // unreachable or garbled origins; options carries settings such as the answer timeout.
    Flat register_device(const std::string& server, const http::Options& options = {}) {
        return flatten<StartResponse>(send_register(server, identity_, registration_, options),
                                      [](const StartResponse& reply) { return reply.code; });
    }

    // The public-key text as sent, used to fill "{key}" in expected paths and bodies.
    std::string key() const { return registration_.public_key; }

    SupportService service_;
    ManagedIdentity identity_;
    DeviceRegistration registration_;
    Session session_;
};

TEST_F(ServiceClientTest, RegisterSendsTheIdentityWithKeysInByteOrder) {
    EXPECT_EQ(register_device(service_.origin()), std::string("ok:") + kRemoteId);
    const auto received = service_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/v1/tessel/start");
    // Compared byte for byte, with keys sorted by byte value (code, device_id, name, platform,
    // public_key), so any reordering or added whitespace fails.
    EXPECT_EQ(received[0].body, std::string(R"({"code":"ABCD-EFGH","device_id":")") + kDeviceId +
                                    R"(","name":"Customer device","platform":"windows",)" +
                                    R"("public_key":")" + key() + R"("})");
    EXPECT_EQ(received[0].headers.at("content-type"), "application/json");
}

// One session request per row: how to send it, what the service must receive and how its outcome
// flattens.
struct SentRequest {
    const char* name;
    std::function<Flat(const Session&)> send;
    const char* method;
    std::string path;  // "{key}" stands for the public-key text
    std::string body;
    Flat outcome;
};

std::string with_key(std::string text, const std::string& key) {
    // Each pass searches from the start again, so every occurrence is filled; 5 is the length of
    // "{key}".
    for (auto at = text.find("{key}"); at != std::string::npos; at = text.find("{key}")) {
        text.replace(at, 5, key);
    }
    return text;
}

TEST_F(ServiceClientTest, EachSessionRequestSendsItsMethodUrlAndBody) {
    ASSERT_EQ(register_device(service_.origin()), std::string("ok:") + kRemoteId);
    // Puts the session into consent_requested, which the status row reads and the consent row then
    // turns into declined, so the order of rows matters.
    service_.request_connection(kRemoteId);
    const auto state = [](const StatusResponse& reply) { return reply.state; };
    const std::vector<SentRequest> requests = {
        {"status", [&](const Session& s) { return flatten<StatusResponse>(send_status(s), state); },
         "GET", "/v1/tessel/ABCD-EFGH/status?public_key={key}", "", "ok:consent_requested"},
        {"consent",
         [&](const Session& s) { return flatten<StatusResponse>(send_consent(s, false), state); },
         "POST", "/v1/tessel/ABCD-EFGH/consent", R"({"allow":false,"public_key":"{key}"})",
         "ok:declined"},
        {"offer", [](const Session& s) { return flatten(send_offer(s)); }, "GET",
         "/v1/tessel/ABCD-EFGH/webrtc/offer?public_key={key}", "", "absent"},
        {"answer", [](const Session& s) { return flatten(send_answer(s, "v=0\r\n\"a\"")); }, "POST",
         "/v1/tessel/ABCD-EFGH/webrtc/answer", R"({"public_key":"{key}","sdp":"v=0\r\n\"a\""})",
         "ok:"},
        {"native offer", [](const Session& s) { return flatten(send_native_offer(s, "")); }, "POST",
         "/v1/tessel/ABCD-EFGH/webrtc/native-offer", R"({"public_key":"{key}","sdp":""})", "ok:"},
        {"native answer", [](const Session& s) { return flatten(send_native_answer(s)); }, "GET",
         "/v1/tessel/ABCD-EFGH/webrtc/native-answer?public_key={key}", "", "absent"},
    };
    for (const auto& request : requests) {
        // Cleared before each row, so each row must produce exactly one request of its own.
        service_.clear_received();
        EXPECT_EQ(request.send(session_), request.outcome) << request.name;
        const auto received = service_.received();
        ASSERT_EQ(received.size(), 1u) << request.name;
        EXPECT_EQ(received[0].method, request.method) << request.name;
        EXPECT_EQ(received[0].path, with_key(request.path, key())) << request.name;
        EXPECT_EQ(received[0].body, with_key(request.body, key())) << request.name;
    }
    // The service decoded the escaped body back to the original answer text.
    EXPECT_EQ(service_.answer(kRemoteId), "v=0\r\n\"a\"");
}

TEST_F(ServiceClientTest, SignalRepliesCarryTheTechniciansSdp) {
    ASSERT_EQ(register_device(service_.origin()), std::string("ok:") + kRemoteId);
    // Once the service holds both SDPs, the two GET requests return them instead of "absent".
    service_.post_offer(kRemoteId, "offer sdp");
    service_.post_native_answer(kRemoteId, "native answer sdp");
    EXPECT_EQ(flatten(send_offer(session_)), "ok:offer sdp");
    EXPECT_EQ(flatten(send_native_answer(session_)), "ok:native answer sdp");
}

// The texts of one request's outcome table.
struct OutcomeRow {
    const char* name;
    // Takes the fixture because the register row calls register_device, which is a member.
    std::function<Flat(ServiceClientTest&, const Session&, const http::Options&)> send;
    Flat on_404;
    Flat on_failure;
    Flat on_invalid_body;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const OutcomeRow& row, std::ostream* out) { *out << row.name; }

// Joins the fixture with a row parameter, so every request runs through the same sequence of
// faults.
class ServiceOutcomeTest : public ServiceClientTest,
                           public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(ServiceOutcomeTest, EveryFailureGivesItsFixedText) {
    const OutcomeRow& row = GetParam();
    ASSERT_EQ(register_device(service_.origin()), std::string("ok:") + kRemoteId);
    service_.request_connection(kRemoteId);
    const auto send = [&](const Session& session, const http::Options& options = {}) {
        return row.send(*this, session, options);
    };

    service_.set_fault({.status = 404});
    EXPECT_EQ(send(session_), row.on_404) << "404";
    // Other client and server error statuses all map to the same failure text.
    for (const int status : {400, 403, 500, 503}) {
        service_.set_fault({.status = status});
        EXPECT_EQ(send(session_), row.on_failure) << status;
    }
    // Every field has the wrong JSON type for any record, so each reader rejects it; the answer
    // and native offer rows do not read a body and still give "ok:".
    service_.set_fault({.body = R"({"code":1,"state":null,"sdp":[]})"});
    EXPECT_EQ(send(session_), row.on_invalid_body) << "invalid body";
    // A body that every record would accept, were it not cut short.
    service_.set_fault({.body = R"({"code":"c","state":"s","sdp":"v=0"})", .cut_body = true});
    EXPECT_EQ(send(session_), row.on_invalid_body) << "body cut short";
    // A 404 counts by its status even when its body is truncated, so it still gives on_404.
    service_.set_fault({.status = 404, .cut_body = true});
    EXPECT_EQ(send(session_), row.on_404) << "404 with its body cut short";
    service_.set_fault({.redirects = 6});
    EXPECT_EQ(send(session_), row.on_failure) << "6 redirects";
    service_.set_fault({.untrusted = true});
    EXPECT_EQ(send(session_), row.on_failure) << "untrusted certificate";
    // The service waits 30 seconds but the client allows only 200 ms, so the timeout fires long
    // before the reply and the test stays fast.
    service_.set_fault({.delay_seconds = 30});
    EXPECT_EQ(send(session_, {.answer_timeout = 200ms}), row.on_failure) << "answer time-out";
    for (const int redirects : {0, 1}) {
        // After zero or one redirects the connection drops with no reply, with only a status line,
        // or with a header cut off partway through its name; each must be a failure, never a
        // partial success.
        service_.set_fault({.redirects = redirects, .hang_up = true});
        EXPECT_EQ(send(session_), row.on_failure) << redirects << " redirects, then no answer";
        for (const std::string head : {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\nContent-Ty"}) {
            service_.set_fault({.redirects = redirects, .hang_up = true, .partial_head = head});
            EXPECT_EQ(send(session_), row.on_failure)
                << redirects << " redirects, then a head cut after " << head.size() << " bytes";
        }
    }
    service_.clear_fault();

    // An origin that curl would cut short must not reach the service as another URL.
    service_.clear_received();
    for (const char control : {'\0', '\x1f'}) {
        Session garbled = session_;
        // Puts "/ok", the control byte and "/ignored" after the origin; the client must refuse
        // before sending anything, which the empty list of received requests confirms.
        garbled.server += std::string("/ok") + control + "/ignored";
        EXPECT_EQ(send(garbled), row.on_failure) << "control byte " << int(control);
    }
    EXPECT_TRUE(service_.received().empty());

    // A local port with nothing listening, so the connection itself fails.
    const test::ClosedPort closed;
    Session unreachable = session_;
    unreachable.server = "https://127.0.0.1:" + std::to_string(closed.port());
    EXPECT_EQ(send(unreachable), row.on_failure) << "unreachable";
}

// Shared invalid-body text for the register, status and consent rows.
constexpr const char* kInvalid = "The support service returned an invalid response.";

INSTANTIATE_TEST_SUITE_P(
    AllRequests, ServiceOutcomeTest,
    ::testing::Values(
        OutcomeRow{"register",
                   [](ServiceClientTest& test, const Session& s, const http::Options& options) {
                       return test.register_device(s.server, options);
                   },
                   "Could not reach Kestrin Lintova. Check your internet connection.",
                   "Could not reach Kestrin Lintova. Check your internet connection.", kInvalid},
        OutcomeRow{"status",
                   [](ServiceClientTest&, const Session& s, const http::Options& options) {
                       return flatten<StatusResponse>(send_status(s, options),
                                                      [](auto& r) { return r.state; });
                   },
                   "The support session is no longer available.",
                   "The support session is no longer available.", kInvalid},
        OutcomeRow{"consent",
                   [](ServiceClientTest&, const Session& s, const http::Options& options) {
                       return flatten<StatusResponse>(send_consent(s, true, options),
                                                      [](auto& r) { return r.state; });
                   },
                   "The support request is no longer available.",
                   "The support request is no longer available.", kInvalid},
        OutcomeRow{"offer",
                   [](ServiceClientTest&, const Session& s, const http::Options& options) {
                       return flatten(send_offer(s, options));
                   },
                   "absent", "Could not check for a technician session request.",
                   "The support service returned an invalid session offer."},
        OutcomeRow{"answer",
                   [](ServiceClientTest&, const Session& s, const http::Options& options) {
                       return flatten(send_answer(s, "sdp", options));
                   },
                   "Could not send the secure session answer.",
                   "Could not send the secure session answer.", "ok:"},
        OutcomeRow{"native offer",
                   [](ServiceClientTest&, const Session& s, const http::Options& options) {
                       return flatten(send_native_offer(s, "sdp", options));
                   },
                   "Could not publish the secure native screen stream.",
                   "Could not publish the secure native screen stream.", "ok:"},
        OutcomeRow{"native answer",
                   [](ServiceClientTest&, const Session& s, const http::Options& options) {
                       return flatten(send_native_answer(s, options));
                   },
                   "absent", "Could not check for the technician's secure connection.",
                   "The support service returned an invalid native session answer."}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

TEST_F(ServiceClientTest, TheServiceRefusesAKeyThatIsNotTheDevices) {
    ASSERT_EQ(register_device(service_.origin()), std::string("ok:") + kRemoteId);
    Session impostor = session_;
    // A freshly generated key, different from the registered one, so the service must treat the
    // caller as unknown.
    impostor.public_key = public_key_base64(generate_signing_key());
    EXPECT_EQ(flatten<StatusResponse>(send_status(impostor), [](auto& r) { return r.state; }),
              "The support session is no longer available.");
    EXPECT_EQ(flatten(send_native_offer(impostor, "sdp")),
              "Could not publish the secure native screen stream.");
    // The refused native offer must leave nothing stored at the service.
    EXPECT_EQ(service_.native_offer(kRemoteId), std::nullopt);
}

TEST_F(ServiceClientTest, ServiceIssuedTextCannotChangeThePathOrQuery) {
    // The code and key hold path and query syntax; the client must percent-encode them, including
    // '.', '/', '?', '=', '#', '&', space and '+', so each stays one path segment or one query
    // value.
    const Session hostile{service_.origin(), "../start?x=1#", "a&b=c d/+"};
    EXPECT_EQ(flatten(send_offer(hostile)), "absent");
    EXPECT_EQ(flatten(send_answer(hostile, "sdp")), "Could not send the secure session answer.");
    const auto received = service_.received();
    ASSERT_EQ(received.size(), 2u);
    // Both requests reach the service under the encoded code; the expected paths show each
    // character's escape, for example ".." as %2E%2E and space as %20.
    EXPECT_EQ(received[0].path,
              "/v1/tessel/%2E%2E%2Fstart%3Fx%3D1%23/webrtc/offer?public_key=a%26b%3Dc%20d%2F%2B");
    EXPECT_EQ(received[1].path, "/v1/tessel/%2E%2E%2Fstart%3Fx%3D1%23/webrtc/answer");
}

TEST(NormalizeServerTest, FollowsTheOriginRules) {
    // Blank input, including ideographic and no-break spaces, falls back to the default, and
    // trailing slashes are stripped. Leading space, uppercase schemes, http and bare hosts are
    // refused, while a trailing space is kept.
    const std::string fallback(default_server_origin());
    const struct {
        std::string server;
        std::optional<std::string> origin;
    } cases[] = {
        {"", fallback},
        {"   ", fallback},
        {"\t\r\n ", fallback},
        {"\u3000\u00a0", fallback},
        {"https://support.example", "https://support.example"},
        {"https://support.example/", "https://support.example"},
        {"https://support.example//", "https://support.example"},
        {"https://127.0.0.1:8443///", "https://127.0.0.1:8443"},
        {"https://support.example/base/", "https://support.example/base"},
        {"https://support.example ", "https://support.example "},
        {"https://", std::nullopt},
        {"https:", std::nullopt},
        {"HTTPS://support.example", std::nullopt},
        {"Https://support.example", std::nullopt},
        {"http://support.example", std::nullopt},
        {" https://support.example", std::nullopt},
        {"support.example", std::nullopt},
    };
    for (const auto& [server, origin] : cases) {
        const auto normalized = normalize_server(server);
        // Turns the result into an optional, so success and refusal compare in one expectation.
        EXPECT_EQ(normalized ? std::optional(*normalized) : std::nullopt, origin)
            << "server \"" << server << "\"";
    }
}

TEST(NormalizeServerTest, TheDefaultIsAnHttpsOriginWithoutTrailingSlash) {
    const std::string_view fallback = default_server_origin();
    EXPECT_TRUE(fallback.starts_with("https://"));
    EXPECT_FALSE(fallback.ends_with("/"));
}

}  // namespace
}  // namespace lintova
