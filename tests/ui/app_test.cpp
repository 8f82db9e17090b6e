/*
 * Drives the page's script against a scripted bridge and checks what it calls, when, and what it
 * shows. Each scenario gives every host command a list of replies: ok with an optional delay in
 * page milliseconds, fail with an error text, or pending forever. Later calls keep getting the
 * last reply, as the two approved texts in LaterGrantedPollsResetTheStatusWithoutASecondStart
 * show. run plays the page for a length of page time and returns a PageRun. That run holds the
 * recorded calls with their sent and answered times, each element's text changes, and the final
 * status, code, error and consent box.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "tests/ui/page_harness.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

// Status texts are compared character for character, including the ellipsis and dash.
constexpr const char* preparing = "Preparing your permanent Lintova ID…";
constexpr const char* waiting = "Waiting for your Kestrin technician";
constexpr const char* requested = "Connection request received";
constexpr const char* approved = "Connection approved — starting secure screen sharing";
constexpr const char* declined = "Connection declined";
constexpr const char* stream_ready = "Secure screen stream ready — connecting to your technician…";
constexpr const char* active = "Secure support session is active";
constexpr const char* unreachable =
    "Could not reach Kestrin Lintova. Check your internet connection.";
constexpr const char* bridge_missing =
    "The application bridge is unavailable. Please close this window and open the latest "
    "Kestrin build.";

// Page times are whole milliseconds of a coarsened clock; every spacing that a test tells
// apart differs by far more.
constexpr double clock_slack = 50;

// Every run also checks that the page calls none of the host's other commands.
PageRun run(const std::string& scenario, std::chrono::milliseconds run_length = 10s) {
    // A failed run is recorded as a failure and still yields a default PageRun, so the test's
    // later checks fail on empty calls and texts instead of reading a missing value.
    auto page = run_page(scenario, run_length);
    if (!page) ADD_FAILURE() << page.error();
    const std::set<std::string> page_commands = {"start_session", "session_status",
                                                 "answer_consent", "start_native_stream",
                                                 "native_session_answer"};
    // With no run the loop walks an empty array; otherwise every call must name one of the five
    // commands the page may use.
    for (const auto& call : page ? page->calls : json::Value::array()) {
        EXPECT_TRUE(page_commands.contains(call.at("name"))) << call;
    }
    return page.value_or(PageRun{});
}

// Builds a JavaScript literal for an ok reply; code and state go in unescaped, so a caller needing
// a quote inside must escape it for JavaScript itself.
std::string view(const std::string& code, const std::string& state) {
    return R"({ok: {code: ")" + code + R"(", state: ")" + state + R"("}})";
}

// The start reply never comes within the ten seconds, so a single call shows that polling waits
// for it.
TEST(PageStart, RegistersOnceAndShowsLoadingUntilTheReplyArrives) {
    const auto page = run(R"(lintovaStub.script({start_session: [{pending: true}]});)");
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.calls[0].at("name"), "start_session");
    // The device name is fixed and the server goes out as an empty string.
    EXPECT_EQ(page.calls[0].at("args"), (json::Value{{"name", "Customer device"}, {"server", ""}}));
    EXPECT_EQ(page.status, preparing);
    EXPECT_EQ(page.code, "••••-••••");
    EXPECT_EQ(page.error, "");
    EXPECT_FALSE(page.consent_shown);
}

// One call in ten seconds shows that a failed start begins no polling.
TEST(PageStart, FailedStartShowsItsTextAndNeverPolls) {
    const auto page = run(R"(lintovaStub.script({start_session: [{fail: ")" +
                          std::string(unreachable) + R"("}]});)");
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.status, "Unable to start support");
    EXPECT_EQ(page.error, unreachable);
    EXPECT_EQ(page.code, "••••-••••");
}

// Each bridge here lacks a usable core.invoke; the stub's invoke sits where the page must not
// look for it, so any call would still be seen.
class MissingBridge : public testing::TestWithParam<const char*> {};

TEST_P(MissingBridge, ShowsTheBridgeTextsAndMakesNoCall) {
    // Each parameter is assigned before the page script loads, giving a bridge whose invoke is
    // absent, misplaced or not a function.
    const auto page = run(std::string("window.__LINTOVA__ = ") + GetParam() + ";", 5s);
    EXPECT_TRUE(page.calls.empty()) << page.calls;
    EXPECT_EQ(page.status, "Lintova could not start");
    EXPECT_EQ(page.error, bridge_missing);
}

// Names are by index because the parameters hold characters that test names may not.
INSTANTIATE_TEST_SUITE_P(Page, MissingBridge,
                         testing::Values("undefined", "{invoke: lintovaStub.invoke}", "{core: {}}",
                                         "{core: {invoke: 'start_session'}}",
                                         "{core: lintovaStub.invoke}"),
                         [](const auto& info) { return "Bridge" + std::to_string(info.index); });

// The polls fall at about 2, 4, 6, 8 and 10 s of the 11 s run. Each reply takes 4500 ms, so a page
// that waited for a reply before the next poll would fit far fewer than five.
TEST(PagePolling, PollsEvery2000MsWithoutWaitingForSlowReplies) {
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "waiting_for_technician") +
                              R"(],
        session_status: [{ok: {code: "K7QM-2XPA", state: "waiting_for_technician"}, after: 4500}],
    });)",
                          11s);
    const auto polls = page.calls_of("session_status");
    ASSERT_EQ(polls.size(), 5u);
    // The first poll is timed from when the start reply was answered, not from when it was sent.
    const double started = page.calls_of("start_session")[0].at("answeredAt");
    EXPECT_NEAR(polls[0].at("at").get<double>() - started, 2000, clock_slack);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_NEAR(polls[i].at("at").get<double>() - polls[i - 1].at("at").get<double>(), 2000,
                    clock_slack);
        EXPECT_EQ(polls[i].at("args"), json::Value::object());
    }
    EXPECT_EQ(page.status, waiting);
}

TEST(PagePolling, PollFailuresChangeNothingAndPollingGoesOn) {
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "consent_requested") +
                              R"(],
        session_status: [{fail: "Could not reach Kestrin Lintova. Check your internet connection."}],
    });)",
                          9s);
    // The single failing reply is given to the polls at about 2, 4, 6 and 8 s. Four calls show
    // that polling survives each failure, while the start reply's state stays.
    EXPECT_EQ(page.calls_of("session_status").size(), 4u);
    EXPECT_EQ(page.status, requested);
    EXPECT_EQ(page.error, "");
    EXPECT_TRUE(page.consent_shown);
}

// The polls at about 2, 4 and 6 s get an empty code, then a code whose JavaScript escape delivers
// A"B<&>, then no answer.
TEST(PagePolling, CodeFollowsEveryReplyAlsoAnEmptyOne) {
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "waiting_for_technician") +
                              R"(],
        session_status: [)" + view("", "waiting_for_technician") +
                              "," + view("A\\\"B<&>", "waiting_for_technician") +
                              R"(, {pending: true}],
    });)",
                          7s);
    // The empty code replaces the old one rather than being skipped, and the quote and brackets
    // arrive unchanged.
    EXPECT_EQ(page.texts_of("code"), (std::vector<std::string>{"K7QM-2XPA", "", "A\"B<&>"}));
}

struct RenderRow {
    const char* state;
    const char* status;
    bool consent_shown;
    bool starts_stream;
};

// The first reply shows the consent box, so each row shows whether it hides it or leaves it.
class RenderTable : public testing::TestWithParam<RenderRow> {};

// In three seconds only the poll at about 2 s is answered. The status changes are therefore the
// start reply's text and then the row's text, recorded even when both are the same.
TEST_P(RenderTable, StatusConsentBoxAndStreamStartFollowTheState) {
    const auto row = GetParam();
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "consent_requested") +
                              R"(],
        session_status: [)" + view("K7QM-2XPA", row.state) +
                              R"(, {pending: true}],
        start_native_stream: [{pending: true}],
    });)",
                          3s);
    // The start reply's text comes first, then the row's.
    EXPECT_EQ(page.texts_of("status"), (std::vector<std::string>{requested, row.status}));
    EXPECT_EQ(page.consent_shown, row.consent_shown);
    // The stream start stays pending, so no answer asking follows it.
    EXPECT_EQ(page.calls_of("start_native_stream").size(), row.starts_stream ? 1u : 0u);
}

// An empty state and a differently cased one fall back to the waiting text and keep the box, so
// state names match exactly.
INSTANTIATE_TEST_SUITE_P(Page, RenderTable,
                         testing::Values(RenderRow{"consent_requested", requested, true, false},
                                         RenderRow{"consent_granted", approved, false, true},
                                         RenderRow{"declined", declined, false, false},
                                         RenderRow{"waiting_for_technician", waiting, true, false},
                                         RenderRow{"", waiting, true, false},
                                         RenderRow{"Consent_Granted", waiting, true, false}),
                         [](const auto& info) {
                             // A test name may not be empty, so the empty state is named empty.
                             return *info.param.state ? std::string(info.param.state)
                                                      : std::string("empty");
                         });

struct ConsentButton {
    const char* id;
    bool allow;
    const char* reply_state;
    const char* status;
};

class ConsentAnswer : public testing::TestWithParam<ConsentButton> {};

TEST_P(ConsentAnswer, ButtonSendsTheChoiceAndRendersTheReplyAtOnce) {
    const auto button = GetParam();
    // Polling stays pending, so only the reply to the button's answer can change what is shown
    // within the one-second run.
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "consent_requested") +
                              R"(],
        session_status: [{pending: true}],
        answer_consent: [)" + view("K7QM-2XPA", button.reply_state) +
                              R"(],
        start_native_stream: [{pending: true}],
    });
    lintovaStub.clickAt(500, ")" +
                              button.id + R"(");)",
                          1s);
    const auto answers = page.calls_of("answer_consent");
    ASSERT_EQ(answers.size(), 1u);
    // The choice goes out as one boolean, and its reply is rendered at once rather than by a poll.
    EXPECT_EQ(answers[0].at("args"), (json::Value{{"allow", button.allow}}));
    EXPECT_EQ(page.status, button.status);
    EXPECT_FALSE(page.consent_shown);
    EXPECT_EQ(page.calls_of("start_native_stream").size(), button.allow ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Page, ConsentAnswer,
                         testing::Values(ConsentButton{"allow", true, "consent_granted", approved},
                                         ConsentButton{"decline", false, "declined", declined}),
                         [](const auto& info) { return std::string(info.param.id); });

// A failed answer fills the error line but leaves the status and the box as the start reply set
// them.
TEST(PageConsent, FailedAnswerShowsItsTextAndLeavesBoxAndStatus) {
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "consent_requested") +
                              R"(],
        session_status: [{pending: true}],
        answer_consent: [{fail: "Could not reach Kestrin Lintova. Check your internet connection."}],
    });
    lintovaStub.clickAt(500, "allow");)",
                          1s);
    EXPECT_EQ(page.calls_of("answer_consent").size(), 1u);
    EXPECT_EQ(page.error, unreachable);
    EXPECT_EQ(page.status, requested);
    EXPECT_TRUE(page.consent_shown);
}

// After the stream has started, the page asks for the technician's answer.
std::string granted_with_answers(const std::string& answers, const std::string& polls) {
    // The start reply already grants consent, so the stream starts at once and is answered after
    // 300 ms; the caller supplies the answer and poll replies.
    return R"(lintovaStub.script({
        start_session: [)" +
           view("K7QM-2XPA", "consent_granted") + R"(],
        session_status: [)" +
           polls + R"(],
        start_native_stream: [{ok: null, after: 300}],
        native_session_answer: [)" +
           answers + R"(],
    });)";
}

// The false replies take 200, 700 and 400 ms, so the asks go out at about 300, 2000, 4200 and 6100
// ms. Measuring each gap from the previous answer, not the previous ask, shows that the 1500 ms
// wait starts when a false reply arrives.
TEST(PageStream, AnswerIsAskedFor1500MsAfterEachFalseUntilTrue) {
    const auto page = run(granted_with_answers(
        "{ok: false, after: 200}, {ok: false, after: 700}, {ok: false, after: 400}, {ok: true}",
        "{pending: true}"));
    const auto asks = page.calls_of("native_session_answer");
    ASSERT_EQ(asks.size(), 4u);
    // The first ask follows the stream start's answer without any wait.
    EXPECT_NEAR(asks[0].at("at").get<double>(),
                page.calls_of("start_native_stream")[0].at("answeredAt").get<double>(),
                clock_slack);
    for (std::size_t i = 1; i < asks.size(); ++i) {
        EXPECT_NEAR(asks[i].at("at").get<double>() - asks[i - 1].at("answeredAt").get<double>(),
                    1500, clock_slack);
    }
    EXPECT_EQ(page.texts_of("status"), (std::vector<std::string>{approved, stream_ready, active}));
    EXPECT_EQ(page.error, "");
}

TEST(PageStream, FailedAnswerEndsTheWaitForGood) {
    const auto page = run(granted_with_answers(
        R"({ok: false}, {fail: "The support service returned an invalid response."})",
        "{pending: true}"));
    // No third ask comes in the rest of the ten seconds after the fail.
    EXPECT_EQ(page.calls_of("native_session_answer").size(), 2u);
    EXPECT_EQ(page.status, "Secure connection could not start");
    EXPECT_EQ(page.error, "The support service returned an invalid response.");
}

// The granted reply at about 2 and 4 s sets the approved text each time, overwriting the active
// one. Neither reply starts a second stream or asks again.
TEST(PageStream, LaterGrantedPollsResetTheStatusWithoutASecondStart) {
    const auto page =
        run(granted_with_answers("{ok: true}", view("K7QM-2XPA", "consent_granted")), 5s);
    EXPECT_EQ(page.calls_of("start_native_stream").size(), 1u);
    EXPECT_EQ(page.calls_of("native_session_answer").size(), 1u);
    EXPECT_EQ(page.texts_of("status"),
              (std::vector<std::string>{approved, stream_ready, active, approved, approved}));
}

// The start is answered after 5000 ms. The granted polls at about 2 and 4 s come while it is in
// flight, and those at 6 and 8 s come after it succeeded; neither pair starts another.
TEST(PageStream, NoSecondStartWhileOneIsInFlight) {
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "consent_granted") +
                              R"(],
        session_status: [)" + view("K7QM-2XPA", "consent_granted") +
                              R"(],
        start_native_stream: [{ok: null, after: 5000}],
        native_session_answer: [{pending: true}],
    });)",
                          9s);
    EXPECT_EQ(page.calls_of("start_native_stream").size(), 1u);
    EXPECT_EQ(page.calls_of("native_session_answer").size(), 1u);
}

TEST(PageStream, FailedStartIsTriedAgainOnTheNextGrantedReply) {
    const auto page = run(R"(lintovaStub.script({
        start_session: [)" + view("K7QM-2XPA", "consent_granted") +
                              R"(],
        session_status: [)" + view("K7QM-2XPA", "consent_granted") +
                              R"(],
        start_native_stream: [{fail: "No desktop output is available for capture."}, {ok: null}],
        native_session_answer: [{ok: true}],
    });)",
                          3s);
    const auto starts = page.calls_of("start_native_stream");
    ASSERT_EQ(starts.size(), 2u);
    // The retry waits for the next granted poll, about 2000 ms after the failed start.
    EXPECT_NEAR(starts[1].at("at").get<double>() - starts[0].at("at").get<double>(), 2000,
                clock_slack);
    // The status goes from the failure text back to approved, then to stream ready and active, all
    // within three seconds.
    EXPECT_EQ(page.texts_of("status"),
              (std::vector<std::string>{approved, "Screen sharing could not start", approved,
                                        stream_ready, active}));
    // The error line is never cleared, also after later calls succeed.
    EXPECT_EQ(page.error, "No desktop output is available for capture.");
}

}  // namespace
}  // namespace lintova::test
