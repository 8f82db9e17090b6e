/*
 * Tests the session commands (start, status, consent, offer and answer) against the test support
 * service, with APPDATA pointed at a temporary folder. start_session checks the server origin and
 * the app-data folder before anything else. It then creates or reads a device identity file and
 * registers, and stores the session in the shared AppState, under a lock, only when registration
 * succeeds. Every other command reads that stored session, so without one they fail with
 * kStartFirst and send nothing. Failures map to fixed texts, and after a lock holder throws, every
 * command reports kUnavailable.
 */
#include "src/main/session_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/closed_port.h"
#include "tests/support/support_service.h"
#include "tests/support/temp_dir.h"

namespace lintova {
namespace {

using test::ServiceFault;

constexpr const char* kStartFirst = "Start Lintova first.";
constexpr const char* kUnavailable = "Application state is unavailable.";
constexpr const char* kInvalid = "The support service returned an invalid response.";
constexpr const char* kUnreachable =
    "Could not reach Kestrin Lintova. Check your internet connection.";

class SessionCommandsTest : public ::testing::Test {
  protected:
    // APPDATA points into the temporary folder for each test and is removed afterwards, so
    // identity files stay out of the real profile and no test leaks state to the next.
    SessionCommandsTest() { setenv("APPDATA", app_data_.path().c_str(), 1); }
    ~SessionCommandsTest() override { unsetenv("APPDATA"); }

    std::filesystem::path identity_file() const {
        return app_data_.path() / "Kestrin" / "Lintova" / "remote-identity.json";
    }

    // The remote ID, read back from the identity file the command wrote.
    std::string remote_id() const {
        std::ifstream file(identity_file());
        const auto stored = json::Value::parse(file);
        return stored.at("remote_id");
    }

    std::optional<Session> stored_session() {
        // The lambda returns a copy of the stored session, and with_lock's result is dereferenced
        // to reach that copy.
        return *state_.session.with_lock([](std::optional<Session>& s) { return s; });
    }

    // Throws while holding the lock; ABrokenSessionLockIsReported shows that every command then
    // answers kUnavailable.
    void break_session_lock() {
        EXPECT_THROW(state_.session.with_lock([](std::optional<Session>&) -> int {
            throw std::runtime_error("holder failed");
        }),
                     std::runtime_error);
    }

    std::string start() {
        // Starts with an empty name against the test service and returns the new code, or an empty
        // string after recording the failure.
        const auto view = start_session(state_, "", service_.origin());
        EXPECT_TRUE(view.has_value()) << view.error();
        return view ? view->code : "";
    }

    test::TempDir app_data_;
    test::SupportService service_;
    AppState state_;
};

TEST_F(SessionCommandsTest, FirstStartWhileUnreachableCreatesTheIdentityButNoSession) {
    const test::ClosedPort closed;
    const auto view =
        start_session(state_, "", "https://127.0.0.1:" + std::to_string(closed.port()));
    ASSERT_FALSE(view.has_value());
    EXPECT_EQ(view.error(), kUnreachable);
    EXPECT_TRUE(std::filesystem::exists(identity_file()));
    EXPECT_FALSE(stored_session().has_value());
}

TEST_F(SessionCommandsTest, StartRegistersUnderTheRemoteIdAndAnswersWaiting) {
    // The trailing "//" checks that the stored server is the normalised origin.
    const auto view = start_session(state_, "Customer device", service_.origin() + "//");
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ(view->code, remote_id());
    EXPECT_EQ(view->state, "waiting_for_technician");
    const auto received = service_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/v1/tessel/start");

    const auto session = stored_session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->server, service_.origin());
    EXPECT_EQ(session->code, remote_id());
    // A 32-byte key in unpadded base64 takes 43 characters.
    EXPECT_EQ(session->public_key.size(), 43u);
    EXPECT_NE(received[0].body.find(R"("public_key":")" + session->public_key + "\""),
              std::string::npos);
}

TEST_F(SessionCommandsTest, BlankNamesBecomeTheDefaultAndOthersStayAsGiven) {
    const struct {
        std::string name;
        std::string sent;
    } cases[] = {{"", "Customer device"},
                 {"   ", "Customer device"},
                 {"\t\u3000", "Customer device"},
                 {" Anna's PC ", " Anna's PC "}};
    // Whitespace-only names, including Unicode spaces, become the default device name; any other
    // name is sent with its own spaces unchanged.
    for (const auto& [name, sent] : cases) {
        service_.clear_received();
        ASSERT_TRUE(start_session(state_, name, service_.origin()).has_value());
        const auto received = service_.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_NE(received[0].body.find(R"("name":")" + sent + R"(","platform":"windows")"),
                  std::string::npos)
            << received[0].body;
    }
}

TEST_F(SessionCommandsTest, EachSuccessfulStartReplacesTheSession) {
    const std::string first = start();
    // Only the start path is faulted to reply with a new code, so the second start succeeds under
    // that code.
    service_.set_fault({.body = R"({"code":"SECOND-CODE"})", .path_contains = "/start"});
    const auto second = start_session(state_, "", service_.origin());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->code, "SECOND-CODE");
    EXPECT_EQ(second->state, "waiting_for_technician");
    service_.clear_fault();

    service_.clear_received();
    // The status request must use the second code; the service holds no such session, hence this
    // text, and the path check proves which code was sent.
    EXPECT_EQ(session_status(state_).error(), "The support session is no longer available.");
    const auto received = service_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].path.starts_with("/v1/tessel/SECOND-CODE/status?public_key="));
    EXPECT_NE(first, "SECOND-CODE");
}

TEST_F(SessionCommandsTest, NothingIsSentBeforeTheOriginAndAppDataChecksPass) {
    unsetenv("APPDATA");
    // The http origin is refused before APPDATA is looked up; once the origin is valid, the
    // missing APPDATA stops the start, and neither case sends a request or writes an identity.
    auto view = start_session(state_, "", "http://127.0.0.1");
    EXPECT_EQ(view.error(), "Lintova requires a secure HTTPS support server.");
    view = start_session(state_, "", service_.origin());
    EXPECT_EQ(view.error(), "Lintova could not locate its application-data folder.");
    EXPECT_TRUE(service_.received().empty());
    EXPECT_FALSE(std::filesystem::exists(identity_file()));
}

TEST_F(SessionCommandsTest, AnIdentityThatCannotBeReadIsRefusedBeforeRegistering) {
    std::filesystem::create_directories(identity_file().parent_path());
    // A file that does not hold an identity must stop registration with the identity error.
    std::ofstream(identity_file()) << "not an identity";
    const auto view = start_session(state_, "", service_.origin());
    EXPECT_EQ(view.error(), "Lintova could not securely create its device identity.");
    EXPECT_TRUE(service_.received().empty());
}

TEST_F(SessionCommandsTest, StartFailuresKeepTheStoredSession) {
    const std::string code = start();
    const struct {
        ServiceFault fault;
        const char* text;
    } cases[] = {{{.status = 500}, kUnreachable},
                 {{.status = 404}, kUnreachable},
                 {{.body = R"({"Code":"X"})"}, kInvalid}};
    for (const auto& [fault, text] : cases) {
        service_.set_fault(fault);
        EXPECT_EQ(start_session(state_, "", service_.origin()).error(), text);
        ASSERT_TRUE(stored_session().has_value());
        EXPECT_EQ(stored_session()->code, code);
    }
}

TEST_F(SessionCommandsTest, ABrokenSessionLockIsReported) {
    break_session_lock();
    EXPECT_EQ(start_session(state_, "", service_.origin()).error(), kUnavailable);
    EXPECT_EQ(session_status(state_).error(), kUnavailable);
    EXPECT_EQ(answer_consent(state_, true).error(), kUnavailable);
    EXPECT_EQ(session_offer(state_).error(), kUnavailable);
    EXPECT_EQ(submit_session_answer(state_, "").error(), kUnavailable);
}

TEST_F(SessionCommandsTest, CommandsNeedASessionAndSendNothingWithoutOne) {
    EXPECT_EQ(session_status(state_).error(), kStartFirst);
    EXPECT_EQ(answer_consent(state_, true).error(), kStartFirst);
    EXPECT_EQ(session_offer(state_).error(), kStartFirst);
    EXPECT_EQ(submit_session_answer(state_, "").error(), kStartFirst);
    EXPECT_TRUE(service_.received().empty());
}

TEST_F(SessionCommandsTest, StatusAndConsentFollowTheServiceState) {
    const std::string code = start();
    auto view = session_status(state_);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->code, code);
    EXPECT_EQ(view->state, "waiting_for_technician");

    service_.request_connection(code);
    EXPECT_EQ(session_status(state_)->state, "consent_requested");
    service_.clear_received();
    view = answer_consent(state_, false);
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ(view->code, code);
    EXPECT_EQ(view->state, "declined");
    EXPECT_TRUE(service_.received().at(0).body.starts_with(R"({"allow":false,"public_key":")"));
    EXPECT_EQ(service_.state(code), "declined");

    // Unknown extra keys, even nested ones, are ignored, and any state string is passed through.
    service_.set_fault({.body = R"({"state":"on_hold","extra":[1,{"a":null}]})"});
    EXPECT_EQ(session_status(state_)->state, "on_hold");
}

TEST_F(SessionCommandsTest, StatusAndConsentFailures) {
    start();
    service_.set_fault({.status = 500});
    EXPECT_EQ(session_status(state_).error(), "The support session is no longer available.");
    EXPECT_EQ(answer_consent(state_, true).error(), "The support request is no longer available.");
    // An empty array holds no value, so both replies count as invalid.
    service_.set_fault({.body = "[]"});
    EXPECT_EQ(session_status(state_).error(), kInvalid);
    EXPECT_EQ(answer_consent(state_, true).error(), kInvalid);
}

TEST_F(SessionCommandsTest, OfferIsRelayedUnreadAndAbsentOn404) {
    const std::string code = start();
    // Before any offer is posted, the service answers 404, which gives a success holding nullopt.
    auto offer = session_offer(state_);
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(*offer, std::nullopt);
    service_.post_offer(code, "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n");
    offer = session_offer(state_);
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(*offer, "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n");

    service_.set_fault({.status = 500});
    EXPECT_EQ(session_offer(state_).error(), "Could not check for a technician session request.");
    // A duplicated key makes the reply invalid.
    service_.set_fault({.body = R"({"sdp":"a","sdp":"a"})"});
    EXPECT_EQ(session_offer(state_).error(),
              "The support service returned an invalid session offer.");
}

TEST_F(SessionCommandsTest, AnswerIsSentUnchangedEvenWhenEmpty) {
    const std::string code = start();
    // An empty answer is still sent, and the service stores it as empty.
    ASSERT_TRUE(submit_session_answer(state_, "").has_value());
    EXPECT_EQ(service_.answer(code), "");
    service_.set_fault({.status = 500});
    EXPECT_EQ(submit_session_answer(state_, "sdp").error(),
              "Could not send the secure session answer.");
}

}  // namespace
}  // namespace lintova
