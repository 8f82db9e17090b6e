/*
 * Tests Dispatcher::dispatch, which takes a page URL and the raw message text. It checks the
 * invoke key, the page origin, the message shape and its size, then passes a CommandRequest to the
 * handler and answers through the Responder. The fixture's handler records each request it
 * receives and answers "42" only for "known"; when it declines a name, the caller gets a not-found
 * answer. dispatch_text asserts that each call answers exactly once, and the refusal tests assert
 * that the handler never saw the request. The last tests check the JSON answer envelope and the
 * bridge script that carries the key.
 */
#include "platform/shell/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/shell/bridge.h"

namespace lintova::shell {
namespace {

// A 16-character key; the refusal cases vary its letter case and length.
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kPage = "lintova://localhost/index.html";

struct Seen {
    std::string name;
    // A copy of the request's name and payload, so assertions can run after dispatch returns.
    Payload payload;
};

// Shortened: a payload that slipped through may be megabytes long.
void PrintTo(const Seen& seen, std::ostream* os) {
    *os << "command " << seen.name << " with ";
    if (const auto* bytes = std::get_if<RawBytes>(&seen.payload)) {
        *os << bytes->size() << " bytes";
        return;
    }
    const std::string args = std::get<json::Value>(seen.payload).dump();
    *os << "args " << args.substr(0, 80) << (args.size() > 80 ? "..." : "");
}

class DispatcherTest : public ::testing::Test {
  protected:
    // The handler records the request before deciding; returning false declines it, and only
    // "known" is answered.
    DispatcherTest()
        : dispatcher_(
              kKey, std::make_unique<StateRegistry>(),
              [this](CommandRequest& request) {
                  seen_ = Seen{request.name, request.payload};
                  if (request.name != "known") return false;
                  request.responder.respond("42");
                  return true;
              },
              CommandAuthority(), "main") {}

    // Lets cases be written as JSON values; deep or huge messages use dispatch_text with
    // hand-written text instead.
    std::optional<Answer> dispatch(std::string_view page, const json::Value& message) {
        return dispatch_text(page, message.dump());
    }

    std::optional<Answer> dispatch_text(std::string_view page, std::string_view text) {
        std::optional<Answer> answer;
        int answers = 0;
        // Counting the calls catches both a missing answer and a doubled one.
        dispatcher_.dispatch(page, text, Responder([&](Answer a) {
                                 ++answers;
                                 answer = std::move(a);
                             }));
        EXPECT_EQ(answers, 1);
        return answer;
    }

    Dispatcher dispatcher_;
    std::optional<Seen> seen_;
};

json::Value message(const char* key, const char* name) {
    // Well-formed apart from the key and name, with args set to {"allow":true}.
    return {{"key", key}, {"cmd", name}, {"args", {{"allow", true}}}};
}

TEST_F(DispatcherTest, RefusesBeforeAnyHandlerRuns) {
    struct Case {
        const char* page;
        json::Value message;
        const char* error;
    };
    // The key must match exactly: empty, one letter in a different case, or one character short
    // are all refused. The page must be on the application's own scheme and host, so
    // localhost.evil and an empty page are refused too. Each byte must lie in 0..255, so 256, 2^32
    // and -1 fail. A non-object message, a non-string key or cmd, or a key placed only inside args
    // is malformed.
    const Case cases[] = {
        {kPage, message("", "known"), "IPC call refused: invalid invoke key"},
        {kPage, message("0123456789abcdeF", "known"), "IPC call refused: invalid invoke key"},
        {kPage, message("0123456789abcde", "known"), "IPC call refused: invalid invoke key"},
        {"http://127.0.0.1/index.html", message(kKey, "known"),
         "IPC call refused: the page is outside the application"},
        {"lintova://localhost.evil/index.html", message(kKey, "known"),
         "IPC call refused: the page is outside the application"},
        {"", message(kKey, "known"), "IPC call refused: the page is outside the application"},
        {kPage, json::Value{{"key", kKey}}, "malformed IPC message"},
        {kPage, json::Value{{"key", kKey}, {"cmd", "known"}, {"bytes", {1, 256}}},
         "bytes payload holds a value that is not a byte"},
        {kPage, json::Value{{"key", kKey}, {"cmd", "known"}, {"bytes", {1, 4294967296u}}},
         "bytes payload holds a value that is not a byte"},
        {kPage, json::Value{{"key", kKey}, {"cmd", "known"}, {"bytes", {1, -1}}},
         "bytes payload holds a value that is not a byte"},
        {kPage, json::Value::array(), "malformed IPC message"},
        {kPage, json::Value{{"key", 7}, {"cmd", "known"}}, "malformed IPC message"},
        {kPage, json::Value{{"key", kKey}, {"cmd", {"known"}}}, "malformed IPC message"},
        {kPage, json::Value{{"cmd", "known"}, {"args", {{"key", kKey}}}}, "malformed IPC message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.dump());
        EXPECT_EQ(dispatch(c.page, c.message), Answer(std::unexpected(c.error)));
        EXPECT_FALSE(seen_.has_value());
    }
}

// Written by hand: a value this deep could be neither built nor dumped by the library.
std::string message_text(std::string_view key, std::string_view name, std::string_view args) {
    // Joins the parts without escaping, so key and name must not contain quotes; args is inserted
    // as raw JSON.
    return R"({"key":")" + std::string(key) + R"(","cmd":")" + std::string(name) + R"(","args":)" +
           std::string(args) + "}";
}

std::string nested_arrays(std::size_t levels) {
    // levels = 2 gives "[[]]".
    return std::string(levels, '[') + std::string(levels, ']');
}

// An object with a single "sdp" string of size 'v' characters; 4 << 20 makes it 4 MiB.
std::string sdp_args(std::size_t size) { return R"({"sdp":")" + std::string(size, 'v') + "\"}"; }

TEST_F(DispatcherTest, DeepOrHugeMessagesAreJudgedByTheirKeyFirst) {
    const Answer invalid_key(std::unexpected("IPC call refused: invalid invoke key"));
    struct Case {
        std::string text;
        Answer answer;
    };
    const Case cases[] = {
        {message_text("", "native_capture_preflight", nested_arrays(200'000)), invalid_key},
        {R"({"cmd":"known","args":)" + nested_arrays(200'000) + R"(,"key":""})", invalid_key},
        {message_text(kKey, "known", nested_arrays(200'000)),
         Answer(std::unexpected("malformed IPC message"))},
        // With the message's own object, 129 levels.
        {message_text(kKey, "known", nested_arrays(128)),
         Answer(std::unexpected("malformed IPC message"))},
        {message_text("", "known", sdp_args(std::size_t{4} << 20)), invalid_key},
        {message_text(kKey, "known", sdp_args(std::size_t{4} << 20)),
         Answer(std::unexpected("IPC call refused: the message is too large"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        // seen_ persists across iterations, so it is cleared before each case.
        seen_.reset();
        EXPECT_EQ(dispatch_text(kPage, c.text), c.answer);
        EXPECT_EQ(seen_, std::nullopt);
    }
}

TEST_F(DispatcherTest, AKeyGivenTwiceCountsByItsLastValue) {
    // With duplicate keys the last one counts: a null key after a valid one is malformed, while a
    // valid key after null is accepted.
    EXPECT_EQ(dispatch_text(kPage, R"({"key":"0123456789abcdef","key":null,"cmd":"known"})"),
              Answer(std::unexpected("malformed IPC message")));
    EXPECT_FALSE(seen_.has_value());
    EXPECT_EQ(dispatch_text(kPage, R"({"key":null,"key":"0123456789abcdef","cmd":"known"})"),
              Answer("42"));
}

TEST_F(DispatcherTest, MessagesWithinTheLimitsReachTheHandler) {
    // Real calls are far smaller: an SDP answer takes a few KiB.
    for (const std::string& args : {nested_arrays(127), sdp_args(std::size_t{256} << 10)}) {
        seen_.reset();
        EXPECT_EQ(dispatch_text(kPage, message_text(kKey, "known", args)), Answer("42"));
        ASSERT_TRUE(seen_.has_value());
        EXPECT_EQ(std::get<json::Value>(seen_->payload), json::Value::parse(args));
    }
}

TEST_F(DispatcherTest, HandsCheckedRequestsToTheHandler) {
    EXPECT_EQ(dispatch(kPage, message(kKey, "known")), Answer("42"));
    ASSERT_TRUE(seen_.has_value());
    EXPECT_EQ(seen_->name, "known");
    EXPECT_EQ(std::get<json::Value>(seen_->payload), json::Value::parse(R"({"allow":true})"));
}

TEST_F(DispatcherTest, DeclinedNamesAreNotFound) {
    // The name is kept exactly, capital letter and trailing space included, in the not-found text.
    EXPECT_EQ(dispatch(kPage, message(kKey, "Known ")),
              Answer(std::unexpected("Command Known  not found")));
}

TEST_F(DispatcherTest, BytesAndMissingArgumentsReachTheHandlerAsSuch) {
    // A "bytes" array becomes a RawBytes payload; a message with neither args nor bytes gives an
    // empty JSON object.
    dispatch(kPage, json::Value{{"key", kKey}, {"cmd", "x"}, {"bytes", {0, 255}}});
    EXPECT_EQ(std::get<RawBytes>(seen_->payload), (RawBytes{0, 255}));
    dispatch(kPage, json::Value{{"key", kKey}, {"cmd", "x"}});
    EXPECT_EQ(std::get<json::Value>(seen_->payload), json::Value::object());
}

TEST(DispatcherThrowingHandler, StillAnswersOnce) {
    // The handler throws; the dispatcher catches it and answers once with "Command <name> failed".
    Dispatcher dispatcher(
        kKey, std::make_unique<StateRegistry>(),
        [](CommandRequest&) -> bool { throw std::runtime_error("boom"); }, CommandAuthority(),
        "main");
    std::vector<Answer> answers;
    dispatcher.dispatch(kPage, message(kKey, "known").dump(),
                        Responder([&](Answer a) { answers.push_back(std::move(a)); }));
    EXPECT_EQ(answers, std::vector<Answer>{Answer(std::unexpected("Command known failed"))});
}

TEST(AnswerEnvelope, CarriesValueOrMessage) {
    // The value is inserted as raw JSON text, so "null" becomes null, while the error is escaped
    // as a JSON string.
    EXPECT_EQ(answer_envelope(Answer("null")), R"({"ok":true,"value":null})");
    EXPECT_EQ(answer_envelope(Answer(std::unexpected("say \"no\""))),
              R"({"ok":false,"error":"say \"no\""})");
}

TEST(BridgeScript, KeepsTheKeyInsideTheClosure) {
    // The script is the given function text followed by a call with the key as a quoted string, so
    // the key is passed in only as the closure's argument.
    const std::string script = bridge_script("(function (key) {})", kKey);
    EXPECT_TRUE(script.starts_with("(function (key) {})"));
    EXPECT_TRUE(script.ends_with(std::string("(\"") + kKey + "\");"));
}

}  // namespace
}  // namespace lintova::shell
