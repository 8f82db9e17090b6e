/*
 * Tests the command handler through a registry that holds an AppState. Each call builds a
 * CommandRequest whose Responder records the answer, runs handle_invoke, and checks that at most
 * one answer arrives. The tables check three things: only exact command names are handled,
 * arguments are read and reported key by key, and session commands answer with the start-first
 * message while no session is stored. Later tests cover bytes payloads, failing command bodies, a
 * broken session lock, and a registry without state.
 */
#include "src/main/command_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "src/main/app_state.h"

namespace lintova {
namespace {

using shell::Answer;

// The failure every session-dependent command gives while no session is stored.
constexpr const char* kStartFirst = "Start Lintova first.";

// handled is what handle_invoke returned, and answer is what the responder received, or nullopt if
// it was never called.
struct Outcome {
    bool handled;
    std::optional<Answer> answer;
};

class HandlerTest : public ::testing::Test {
  protected:
    // Session commands look their state up here; the HandlerWithoutState test below builds a
    // registry without this call.
    HandlerTest() { registry_.manage<AppState>(); }

    // The responder lambda captures answer and answers by reference, so it must run before this
    // frame returns. The EXPECT_LE makes every test fail if one request is answered twice.
    Outcome invoke(std::string name, shell::Payload payload) {
        std::optional<Answer> answer;
        int answers = 0;
        shell::CommandRequest request{std::move(name), std::move(payload), registry_,
                                      shell::Responder([&](Answer a) {
                                          ++answers;
                                          answer = std::move(a);
                                      })};
        const bool handled = handle_invoke(request);
        EXPECT_LE(answers, 1);
        return {handled, answer};
    }

    // Arguments default to the text "{}", which is parsed into a JSON payload.
    Outcome invoke(std::string name, const char* arguments = "{}") {
        return invoke(std::move(name), json::Value::parse(arguments));
    }

    // Dereferences without a check; this relies on the constructor having registered AppState.
    AppState& state() { return *registry_.try_get<AppState>(); }

    // Reads under the session lock whether a session has been stored, so tests can show that no
    // command left one behind.
    bool session_stored() {
        return state()
            .session.with_lock([](std::optional<Session>& s) { return s.has_value(); })
            .value();
    }

    shell::StateRegistry registry_;
};

// One table row: command name, JSON text of the arguments, and the answer expected for them.
struct Case {
    const char* name;
    const char* arguments;
    std::optional<Answer> expected;  // nullopt: not handled
};

// Lets gtest print a failing row as its name and argument text.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name << " " << c.arguments;
}

class HandlerCases : public HandlerTest, public ::testing::WithParamInterface<Case> {};

// A row is handled exactly when it expects an answer, that answer must match, and no row may store
// a session.
TEST_P(HandlerCases, AnswersOnceAsTheTableSays) {
    const Case& c = GetParam();
    const Outcome outcome = invoke(c.name, c.arguments);
    EXPECT_EQ(outcome.handled, c.expected.has_value());
    EXPECT_EQ(outcome.answer, c.expected);
    EXPECT_FALSE(session_stored());
}

// Builds a failed Answer carrying the message, the shape every refused call is compared against.
Answer fails(std::string message) { return std::unexpected(std::move(message)); }

// Names must match exactly: a case change, surrounding space, a prefix, an empty name or a
// plugin-style name all go unhandled. native_capture_preflight answers "null" whatever it is
// given, even null or keys it does not use.
INSTANTIATE_TEST_SUITE_P(Names, HandlerCases,
                         ::testing::Values(Case{"Native_capture_preflight", "{}", std::nullopt},
                                           Case{"SESSION_STATUS", "{}", std::nullopt},
                                           Case{"session_status ", "{}", std::nullopt},
                                           Case{" session_status", "{}", std::nullopt},
                                           Case{"session_statu", "{}", std::nullopt},
                                           Case{"", "{}", std::nullopt},
                                           Case{"plugin:window|title", "{}", std::nullopt},
                                           Case{"native_capture_preflight", "{}", Answer("null")},
                                           Case{"native_capture_preflight", "null", Answer("null")},
                                           Case{"native_capture_preflight",
                                                R"({"allow":"x","name":3})", Answer("null")}));

// Each error names the first key read and why it failed. start_session reads name before server,
// so {"server":""} fails on name. An array counts as missing the key, and key names are
// case-sensitive, as "Allow" shows.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HandlerCases,
    ::testing::Values(
        Case{"start_session", R"({"server":""})",
             fails("invalid args `name` for command `start_session`: command start_session "
                   "missing required key name")},
        Case{"start_session", R"({"name":null,"server":""})",
             fails("invalid args `name` for command `start_session`: invalid type: null, "
                   "expected a string")},
        Case{"start_session", R"({"name":"Customer device"})",
             fails("invalid args `server` for command `start_session`: command start_session "
                   "missing required key server")},
        Case{"start_session", "[]",
             fails("invalid args `name` for command `start_session`: command start_session "
                   "missing required key name")},
        Case{"answer_consent", R"({"allow":"true"})",
             fails("invalid args `allow` for command `answer_consent`: invalid type: string, "
                   "expected a boolean")},
        Case{"answer_consent", R"({"Allow":true})",
             fails("invalid args `allow` for command `answer_consent`: command answer_consent "
                   "missing required key allow")},
        Case{"submit_session_answer", R"({"sdp":1})",
             fails("invalid args `sdp` for command `submit_session_answer`: invalid type: "
                   "number, expected a string")},
        Case{"inject_input", "{}",
             fails("invalid args `event` for command `inject_input`: command inject_input "
                   "missing required key event")}));

// With valid arguments, or with arguments these commands ignore, such as an extra name key or an
// array, the only failure is the missing session.
INSTANTIATE_TEST_SUITE_P(
    Guard, HandlerCases,
    ::testing::Values(Case{"session_status", "{}", fails(kStartFirst)},
                      Case{"session_status", R"({"name":"Customer device"})", fails(kStartFirst)},
                      Case{"answer_consent", R"({"allow":true})", fails(kStartFirst)},
                      Case{"session_offer", "{}", fails(kStartFirst)},
                      Case{"submit_session_answer", R"({"sdp":"v=0"})", fails(kStartFirst)},
                      Case{"start_native_stream", "{}", fails(kStartFirst)},
                      Case{"native_session_answer", "{}", fails(kStartFirst)},
                      Case{"native_session_answer", "[1,2]", fails(kStartFirst)}));

// A bytes payload fails only when a key is read from it. session_status still stops at the guard,
// and preflight still answers "null".
TEST_F(HandlerTest, BytesPayloadIsRefusedOnlyWhereAnArgumentIsRead) {
    const shell::RawBytes bytes{1, 2, 3};
    EXPECT_EQ(invoke("answer_consent", bytes).answer,
              fails("invalid args `allow` for command `answer_consent`: command answer_consent "
                    "expected a value for key allow but the IPC call used a bytes payload"));
    EXPECT_EQ(invoke("session_status", bytes).answer, fails(kStartFirst));
    EXPECT_EQ(invoke("native_capture_preflight", bytes).answer, Answer("null"));
}

TEST_F(HandlerTest, BodyFailuresReachThePageAsTheirMessages) {
    // No application-data folder and no display: both bodies fail before touching anything.
    unsetenv("APPDATA");
    // Without DISPLAY the input injector cannot start, so inject_input's body fails and its
    // message is passed through unchanged.
    unsetenv("DISPLAY");
    EXPECT_EQ(invoke("start_session", R"({"name":"Customer device","server":""})").answer,
              fails("Lintova could not locate its application-data folder."));
    EXPECT_EQ(invoke("inject_input", R"({"event":{"type":"click","button":"left"}})").answer,
              fails("Remote control needs macOS Accessibility permission for Lintova."));
    // A start_session that failed in its body must not leave a session stored.
    EXPECT_FALSE(session_stored());
}

// Throwing inside with_lock breaks the session lock. Each later session call reports the state as
// unavailable, and the repeated call shows this does not recover. Preflight, which needs no state,
// still answers.
TEST_F(HandlerTest, BrokenSessionLockIsReportedOnEveryLaterCall) {
    EXPECT_THROW(state().session.with_lock([](std::optional<Session>&) -> int {
        throw std::runtime_error("holder failed");
    }),
                 std::runtime_error);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(invoke("session_status").answer, fails("Application state is unavailable."));
    }
    EXPECT_EQ(invoke("native_capture_preflight").answer, Answer("null"));
}

// The registry has no AppState, yet the argument error is reported and the call counts as handled.
// This proves arguments are checked before state is looked up.
TEST(HandlerWithoutState, StateIsLookedUpOnlyAfterTheArguments) {
    shell::StateRegistry empty;
    std::optional<Answer> answer;
    shell::CommandRequest request{"answer_consent", json::Value::parse(R"({"allow":1})"), empty,
                                  shell::Responder([&](Answer a) { answer = std::move(a); })};
    ASSERT_TRUE(handle_invoke(request));
    EXPECT_EQ(answer, fails("invalid args `allow` for command `answer_consent`: invalid type: "
                            "number, expected a boolean"));
}

}  // namespace
}  // namespace lintova
