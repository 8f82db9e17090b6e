/*
 * Tests how control events become desktop input. pointer_target maps normalised coordinates to
 * pixels, mouse_button_for picks a button from its name, and key_for picks a named key or a single
 * Unicode character. inject_input sends the result to a virtual X display whose client records
 * each event. The fixture starts Xvfb and points DISPLAY at it, so inject_input and the handler
 * route reach that display. Without a display, inject_input fails with the injector's message.
 */
#include "src/main/input_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "src/main/command_handler.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace lintova {
namespace {

using Kind = test::XDesktop::Recorded::Kind;
using namespace std::chrono_literals;

// The fraction is clamped to [0, 1], multiplied by the size and truncated, and results past the
// int32 range saturate. For example, 0.99999 × 3 = 2.99997 gives 2; 1.5 is clamped to 1, giving
// 1920; and 1.0 × 4294967295 saturates to 2147483647. A width of 0 always gives 0.
TEST(PointerTarget, ClampsScalesTruncatesAndSaturates) {
    struct Case {
        double x;
        std::uint32_t width;
        std::int32_t px;
    };
    const Case cases[] = {
        {0.5, 1920, 960},
        {1.5, 1920, 1920},
        {-3, 1920, 0},
        {0.99999, 3, 2},
        {1.0, 3, 3},
        {0.7, 0, 0},
        {1.0, 0, 0},
        {1.0, 4294967295u, 2147483647},
        {0.5, 4294967295u, 2147483647},
        {0.25, 1080, 270},
    };
    for (const auto& [x, width, px] : cases) {
        SCOPED_TRACE(testing::Message() << "x " << x << " width " << width);
        // The same fraction and size are passed for both axes, so each row checks x and y
        // together.
        const PixelPosition target = pointer_target({x, x, width, width});
        EXPECT_EQ(target.x, px);
        EXPECT_EQ(target.y, px);
    }
}

// Matching is exact and case-sensitive; any other string, including an empty one, falls back to
// left.
TEST(MouseButtonFor, OnlyExactRightAndMiddleAreNotLeft) {
    EXPECT_EQ(mouse_button_for("right"), input::MouseButton::Right);
    EXPECT_EQ(mouse_button_for("middle"), input::MouseButton::Middle);
    for (const char* left : {"left", "", "Right", "MIDDLE", "right "}) {
        EXPECT_EQ(mouse_button_for(left), input::MouseButton::Left) << left;
    }
}

// Only the five listed names are named keys, and any single code point is a character; "\t" is a
// character, not Tab. More than one code point, a truncated or overlong sequence, or a surrogate
// gives nothing.
TEST(KeyFor, FollowsTheKeyTable) {
    using Chosen = std::optional<std::variant<input::NamedKey, char32_t>>;
    struct Case {
        const char* key;
        Chosen chosen;
    };
    const Case cases[] = {
        {" ", input::NamedKey::Space},
        {"Tab", input::NamedKey::Tab},
        {"Enter", input::NamedKey::Return},
        {"Escape", input::NamedKey::Escape},
        {"Backspace", input::NamedKey::Backspace},
        {"a", U'a'},
        {"\t", U'\t'},
        {"é", U'é'},
        {"€", U'€'},
        {"😀", U'😀'},
        {"", std::nullopt},
        {"enter", std::nullopt},
        {"e\xCC\x81", std::nullopt},  // e and a combining acute accent
        {"ab", std::nullopt},
        {"\xC3", std::nullopt},          // cut-off sequence
        {"\xC0\xA0", std::nullopt},      // overlong space
        {"\xED\xA0\x80", std::nullopt},  // surrogate
    };
    for (const auto& [key, chosen] : cases) {
        EXPECT_EQ(key_for(key), chosen) << key;
    }
}

class InjectInput : public testing::Test {
  protected:
    // A 1920×1080 virtual display. DISPLAY is pointed at it so inject_input connects there, and
    // recording starts before any test injects.
    InjectInput() : xvfb_(1920, 1080), recorder_(xvfb_.display()) {
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        recorder_.start_recording();
    }

    // Declared before recorder_ so the display exists when the recorder connects to it.
    test::Xvfb xvfb_;
    test::XDesktop recorder_;
};

// 0.5 × 1920 = 960 and 0.25 × 1080 = 270. Then 1.5 is clamped, giving 1080, which X holds at row
// 1079. Last, the saturated x is held at column 1919, and a height of 0 gives row 0.
TEST_F(InjectInput, MovesThePointerToTheScaledPosition) {
    ASSERT_TRUE(inject_input({ControlEvent::Pointer{0.5, 0.25, 1920, 1080}}).has_value());
    EXPECT_EQ(recorder_.pointer().x, 960);
    EXPECT_EQ(recorder_.pointer().y, 270);
    ASSERT_TRUE(inject_input({ControlEvent::Pointer{0.99999, 1.5, 3, 1080}}).has_value());
    EXPECT_EQ(recorder_.pointer().x, 2);
    EXPECT_EQ(recorder_.pointer().y, 1079);  // one past the last row, held at the edge by X
    ASSERT_TRUE(inject_input({ControlEvent::Pointer{1, 1, 4294967295u, 0}}).has_value());
    EXPECT_EQ(recorder_.pointer().x, 1919);
    EXPECT_EQ(recorder_.pointer().y, 0);
}

// Each injection is a press followed by a release, so two injections give four events. Right is X
// button 3, and Enter is sent as Return.
TEST_F(InjectInput, ClickAndKeyReachAnXClient) {
    ASSERT_TRUE(inject_input({ControlEvent::Click{"right"}}).has_value());
    ASSERT_TRUE(inject_input({ControlEvent::Key{"Enter"}}).has_value());
    auto events = recorder_.wait_for_events(4, 5s);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Kind::PressedButton);
    EXPECT_EQ(events[0].button_or_keycode, 3u);
    EXPECT_EQ(events[1].kind, Kind::ReleasedButton);
    EXPECT_EQ(events[2].kind, Kind::PressedKey);
    EXPECT_EQ(events[2].keysym, 0xff0du);  // Return
    EXPECT_EQ(events[3].kind, Kind::ReleasedKey);
}

// Presses land at even indexes and each carries the typed character, even for characters the
// keyboard map lacks.
TEST_F(InjectInput, TypesCharactersTheKeyboardMapLacks) {
    for (const char* key : {"é", "€", "a"}) {
        ASSERT_TRUE(inject_input({ControlEvent::Key{key}}).has_value()) << key;
    }
    auto events = recorder_.wait_for_events(6, 5s);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].character, U'é');
    EXPECT_EQ(events[2].character, U'€');
    EXPECT_EQ(events[4].character, U'a');
}

// The Tab at the end shows that the route reaches the desktop, so the keys before it did not.
TEST_F(InjectInput, KeysOutsideTheTableInjectNothing) {
    // Keys outside the table still report success; they simply inject nothing.
    for (const char* key : {"", "enter", "e\xCC\x81"}) {
        EXPECT_TRUE(inject_input({ControlEvent::Key{key}}).has_value()) << key;
    }
    ASSERT_TRUE(inject_input({ControlEvent::Key{"Tab"}}).has_value());
    auto events = recorder_.wait_for_events(2, 5s);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::PressedKey);
    EXPECT_EQ(events[0].keysym, 0xff09u);  // Tab
}

// Through the command handler, as the bridge delivers calls: the accepted click at the end
// shows that the route reaches the desktop, so the refused events before it did not.
TEST_F(InjectInput, RefusedEventsNeverReachTheDesktop) {
    // An empty registry is enough, since inject_input needs no AppState.
    shell::StateRegistry registry;
    const auto invoke = [&](const std::string& event) {
        std::optional<shell::Answer> answer;
        shell::CommandRequest request{"inject_input",
                                      json::Value::parse(R"({"event":)" + event + "}"), registry,
                                      shell::Responder([&](shell::Answer a) { answer = a; })};
        EXPECT_TRUE(handle_invoke(request));
        return answer;
    };
    for (const char* refused :
         {R"({"type":"click","button":7})", R"(["key"])", R"({"type":"Key","key":"a"})",
          R"({"type":"pointer","x":0.5,"y":0.5,"width":1920.0,"height":1080})"}) {
        const auto answer = invoke(refused);
        ASSERT_TRUE(answer.has_value()) << refused;
        // Each refused event still gets an answer, and that answer is a failure.
        EXPECT_FALSE(answer->has_value()) << refused;
    }
    // Middle is X button 2, and a successful injection answers "null".
    EXPECT_EQ(invoke(R"({"type":"click","button":"middle"})"), shell::Answer("null"));
    auto events = recorder_.wait_for_events(2, 5s);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::PressedButton);
    EXPECT_EQ(events[0].button_or_keycode, 2u);
}

TEST(InjectInputWithoutDesktop, FailsWithTheInjectorMessageAlsoForNothingToInject) {
    // Key{""} fails here too, so the connection to the desktop is attempted before the key is
    // looked up.
    unsetenv("DISPLAY");
    for (const ControlEvent& event :
         {ControlEvent{ControlEvent::Key{""}}, ControlEvent{ControlEvent::Click{"left"}}}) {
        auto injected = inject_input(event);
        ASSERT_FALSE(injected.has_value());
        EXPECT_EQ(injected.error(),
                  "Remote control needs macOS Accessibility permission for Lintova.");
    }
}

}  // namespace
}  // namespace lintova
