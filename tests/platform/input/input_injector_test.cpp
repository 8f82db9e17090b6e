#include "platform/input/input_injector.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/x_client.h"
#include "tests/support/xvfb.h"

namespace lintova::input {
namespace {

using namespace std::chrono_literals;

class InputInjectorTest : public testing::Test {
  protected:
    InputInjectorTest() : recorder_(xvfb_.display()) {
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        recorder_.start_recording();
    }

    test::Xvfb xvfb_;
    test::XClient recorder_;
};

TEST_F(InputInjectorTest, ClicksEachButtonOnce) {
    auto injector = InputInjector::create();
    ASSERT_TRUE(injector.has_value());
    for (MouseButton button : {MouseButton::Left, MouseButton::Middle, MouseButton::Right}) {
        ASSERT_TRUE(injector->click(button).has_value());
    }
    auto events = recorder_.wait_for_events(6, 5s);
    ASSERT_EQ(events.size(), 6u);
    for (unsigned index = 0; index < 3; ++index) {
        EXPECT_EQ(events[2 * index].button_or_keycode, index + 1);
        EXPECT_EQ(events[2 * index + 1].button_or_keycode, index + 1);
    }
}

TEST_F(InputInjectorTest, ClicksNamedKeysAndShiftedCharacters) {
    auto injector = InputInjector::create();
    ASSERT_TRUE(injector.has_value());
    const std::pair<NamedKey, unsigned long> named[] = {{NamedKey::Space, 0x20},
                                                        {NamedKey::Tab, 0xff09},
                                                        {NamedKey::Return, 0xff0d},
                                                        {NamedKey::Escape, 0xff1b},
                                                        {NamedKey::Backspace, 0xff08}};
    for (const auto& [key, keysym] : named) ASSERT_TRUE(injector->click(key).has_value());
    ASSERT_TRUE(injector->click_character(U'A').has_value());
    auto events = recorder_.wait_for_events(14, 5s);
    ASSERT_EQ(events.size(), 14u);
    for (std::size_t index = 0; index < std::size(named); ++index) {
        EXPECT_EQ(events[2 * index].keysym, named[index].second);
    }
    // Shift held around the letter's key, which reads as 'a' at level 0.
    EXPECT_EQ(events[10].keysym, 0xffe1u);
    EXPECT_EQ(events[11].character, U'a');
    EXPECT_EQ(events[13].keysym, 0xffe1u);
}

TEST(InputInjectorWithoutDisplay, CannotBeCreated) {
    unsetenv("DISPLAY");
    EXPECT_FALSE(InputInjector::create().has_value());
}

}  // namespace
}  // namespace lintova::input
