#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/json/value.h"
#include "tests/support/agent_under_test.h"

namespace lintova::test {
namespace {

class SessionFlow : public testing::Test {
  protected:
    AgentUnderTest agent_{LINTOVA_EXECUTABLE, LINTOVA_SCREENSHOT_DIR};
};

TEST_F(SessionFlow, CustomerAllowsTheTechniciansRequestInTheRealWindow) {
    ASSERT_TRUE(agent_.window()) << agent_.process().standard_error();

    const auto code = agent_.registered_code();
    ASSERT_TRUE(code) << "the page did not register";
    ASSERT_TRUE(
        agent_.window_until("session-flow-1-registered", [&] { return agent_.shows_code(*code); }))
        << *code << " read as " << agent_.last_text();

    agent_.service().request_connection(*code);
    const auto allowed = agent_.allow_connection("session-flow-2-consent");
    ASSERT_TRUE(allowed) << allowed.error();

    const auto answer = agent_.wait_for_post("/v1/tessel/" + *code + "/consent");
    ASSERT_TRUE(answer) << "the click sent no consent";
    EXPECT_EQ(json::Value::parse(answer->body).at("allow"), true);
    EXPECT_EQ(agent_.service().state(*code), "consent_granted");
    EXPECT_TRUE(agent_.wait_for_post("/v1/tessel/" + *code + "/webrtc/native-offer"))
        << "the screen stream did not start";
    // No technician answers here, so the line moves between the stream's ready line and the
    // approval that every poll sets again; a failed start would show "Screen sharing could
    // not start", and its text would stay in the error line.
    EXPECT_TRUE(agent_.window_until("session-flow-3-approved", [&] {
        return agent_.shows_any_of({"Connection approved", "Secure screen stream ready"});
    })) << agent_.last_text();
    EXPECT_EQ(agent_.last_text().find("Allow connection"), std::string::npos) << agent_.last_text();
    EXPECT_EQ(agent_.last_text().find("could not"), std::string::npos) << agent_.last_text();
}

}  // namespace
}  // namespace lintova::test
