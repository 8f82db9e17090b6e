#include <gtest/gtest.h>

#include <expected>
#include <string>

#include "platform/json/value.h"
#include "tests/support/agent_under_test.h"

namespace lintova::test {
namespace {

constexpr const char* allow = "Allow connection";
constexpr const char* decline = "Decline";

class SessionFlow : public testing::Test {
  protected:
    // The registered code, once the window shows it.
    std::expected<std::string, std::string> shown_code(const std::string& screenshot_name) {
        const auto code = agent_.registered_code();
        if (!code) return std::unexpected(code.error());
        const auto shown =
            agent_.window_until(screenshot_name, [&] { return agent_.shows_code(*code); });
        if (!shown) return std::unexpected("no " + *code + " in the window: " + shown.error());
        return *code;
    }

    void TearDown() override { end_as_a_customer_does(agent_); }

    AgentUnderTest agent_{LINTOVA_EXECUTABLE, LINTOVA_SCREENSHOT_DIR};
};

TEST_F(SessionFlow, CustomerAllowsTheTechniciansRequestInTheRealWindow) {
    ASSERT_TRUE(agent_.window()) << agent_.why_no_window();
    const auto shown = shown_code("session-flow-1-registered");
    ASSERT_TRUE(shown) << shown.error();
    const std::string& code = *shown;

    agent_.service().request_connection(code);
    const auto allowed = agent_.allow_connection("session-flow-2-consent");
    ASSERT_TRUE(allowed) << allowed.error();

    const auto answer = agent_.wait_for_post("/v1/tessel/" + code + "/consent");
    ASSERT_TRUE(answer) << "the press sent no consent";
    EXPECT_EQ(json::Value::parse(answer->body).at("allow"), true);
    EXPECT_EQ(agent_.service().state(code), "consent_granted");
    EXPECT_TRUE(agent_.wait_for_post("/v1/tessel/" + code + "/webrtc/native-offer"))
        << "the screen stream did not start";
    // No technician answers here, so the line moves between the stream's ready line and the
    // approval that every poll sets again; a failed start would show "Screen sharing could
    // not start", and its text would stay in the error line.
    const auto approved = agent_.window_until("session-flow-3-approved", [&] {
        return agent_.shows_any_of({"Connection approved", "Secure screen stream ready"});
    });
    EXPECT_TRUE(approved) << approved.error();
    EXPECT_EQ(agent_.posts_ending("/consent"), 1u);
    EXPECT_EQ(agent_.last_text().find(allow), std::string::npos) << agent_.last_text();
    EXPECT_EQ(agent_.last_text().find("could not"), std::string::npos) << agent_.last_text();
}

// What a screen reader gives a customer who cannot see the window: the code, the question and
// both answers, each of which it can press.
TEST_F(SessionFlow, CustomerReadsAndAnswersThroughTheAccessibilityTree) {
    ASSERT_TRUE(agent_.window()) << agent_.why_no_window();
    const auto shown = shown_code("accessible-1-registered");
    ASSERT_TRUE(shown) << shown.error();
    const std::string& code = *shown;
    EXPECT_TRUE(agent_.shows("heading", "Your Lintova ID")) << agent_.last_text();
    EXPECT_TRUE(agent_.shows("frame", "Lintova by Kestrin")) << agent_.last_text();
    EXPECT_TRUE(agent_.shows("document web", "Lintova by Kestrin")) << agent_.last_text();

    agent_.service().request_connection(code);
    const auto asked = agent_.window_until("accessible-2-consent", [&] {
        return agent_.shows("push button", allow) && agent_.shows("push button", decline);
    });
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_TRUE(agent_.shows_any_of({"A Kestrin technician wants to connect."}))
        << agent_.last_text();
    EXPECT_TRUE(
        agent_.shows_any_of({"Allow screen sharing and remote control for this support "
                             "session?"}))
        << agent_.last_text();

    const auto declined = agent_.answer_consent(decline, "accessible-3-consent");
    ASSERT_TRUE(declined) << declined.error();
    const auto no = agent_.wait_for_post("/v1/tessel/" + code + "/consent");
    ASSERT_TRUE(no);
    EXPECT_EQ(json::Value::parse(no->body).at("allow"), false);
    EXPECT_EQ(agent_.service().state(code), "declined");
    const auto closed = agent_.window_until("accessible-4-declined", [&] {
        return agent_.shows_any_of({"Connection declined"}) &&
               !agent_.shows("push button", allow) && !agent_.shows("push button", decline);
    });
    EXPECT_TRUE(closed) << closed.error();
    EXPECT_EQ(agent_.posts_ending("/consent"), 1u);

    // A second request asks again, and this time the customer allows it.
    agent_.service().clear_received();
    agent_.service().request_connection(code);
    const auto allowed = agent_.allow_connection("accessible-5-consent");
    ASSERT_TRUE(allowed) << allowed.error();
    const auto yes = agent_.wait_for_post("/v1/tessel/" + code + "/consent");
    ASSERT_TRUE(yes);
    EXPECT_EQ(json::Value::parse(yes->body).at("allow"), true);
    EXPECT_EQ(agent_.service().state(code), "consent_granted");
}

}  // namespace
}  // namespace lintova::test
