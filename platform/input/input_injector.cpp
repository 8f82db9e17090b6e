#include "platform/input/input_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>
#include <vector>

namespace lintova::input {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct KeyboardMappingFree {
    void operator()(KeySym* symbols) const { XFree(symbols); }
};
using KeyboardMapping = std::unique_ptr<KeySym, KeyboardMappingFree>;

constexpr KeySym kUnicodeKeysyms = 0x01000000;

KeySym keysym_for(char32_t character) {
    // Latin-1 characters have keysyms of their own value; the rest use the Unicode range.
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) {
        return character;
    }
    return kUnicodeKeysyms | character;
}

unsigned x_button(MouseButton button) {
    switch (button) {
        case MouseButton::Middle:
            return 2;
        case MouseButton::Right:
            return 3;
        case MouseButton::Left:
            break;
    }
    return 1;
}

KeySym x_keysym(NamedKey key) {
    switch (key) {
        case NamedKey::Space:
            return XK_space;
        case NamedKey::Tab:
            return XK_Tab;
        case NamedKey::Return:
            return XK_Return;
        case NamedKey::Escape:
            return XK_Escape;
        case NamedKey::Backspace:
            break;
    }
    return XK_BackSpace;
}

}  // namespace

class InputInjector::Connection {
  public:
    explicit Connection(DisplayHandle display) : display_(std::move(display)) {}
    ~Connection() {
        for (KeyCode held : std::set(held_)) press(held, false);
        XSync(display_.get(), False);
    }

    Display* display() const { return display_.get(); }

    bool press(KeyCode code, bool down) {
        if (!XTestFakeKeyEvent(display(), code, down, CurrentTime)) return false;
        if (down) {
            held_.insert(code);
        } else {
            held_.erase(code);
        }
        return true;
    }

    bool click_key(KeyCode code, bool shifted) {
        const KeyCode shift = XKeysymToKeycode(display(), XK_Shift_L);
        if (shifted && (shift == 0 || !press(shift, true))) return false;
        const bool clicked = press(code, true) && press(code, false);
        const bool unshifted = !shifted || press(shift, false);
        return finish() && clicked && unshifted;
    }

    // Waits for the server to have handled every request, so the effect is in place on return.
    bool finish() { return XSync(display(), False) != 0; }

    // A key code without symbols; once none is left, one that an earlier call mapped to a
    // character. Remapped codes carry the Unicode form of the keysym, which stock keyboard maps
    // do not use, and fresh codes come first so that a client still reading the events of an
    // earlier character does not see them change.
    KeyCode spare_key_code() {
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display(), &first, &last);
        int per_code = 0;
        KeyboardMapping mapping(XGetKeyboardMapping(display(), first, last - first + 1, &per_code));
        if (!mapping) return 0;
        KeyCode reusable = 0;
        for (int code = last; code >= first; --code) {
            const KeySym* symbols = mapping.get() + (code - first) * per_code;
            const auto all = [&](auto test) {
                return std::all_of(symbols, symbols + per_code, test);
            };
            if (all([](KeySym symbol) { return symbol == NoSymbol; })) {
                return static_cast<KeyCode>(code);
            }
            if (!reusable && all([](KeySym symbol) {
                    return symbol == NoSymbol || symbol >= kUnicodeKeysyms;
                })) {
                reusable = static_cast<KeyCode>(code);
            }
        }
        return reusable;
    }

  private:
    DisplayHandle display_;
    std::set<KeyCode> held_;
};

InputInjector::InputInjector(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
InputInjector::InputInjector(InputInjector&&) noexcept = default;
InputInjector& InputInjector::operator=(InputInjector&&) noexcept = default;
InputInjector::~InputInjector() = default;

Injected<InputInjector> InputInjector::create() {
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) return std::unexpected(InjectorError{});
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
        return std::unexpected(InjectorError{});
    }
    return InputInjector(std::make_unique<Connection>(std::move(display)));
}

Injected<> InputInjector::move_pointer(std::int32_t x, std::int32_t y) {
    // X coordinates are 16-bit; beyond that the server would wrap instead of stopping at the edge.
    const auto clamp = [](std::int32_t value) { return std::clamp(value, -32768, 32767); };
    if (!XTestFakeMotionEvent(connection_->display(), -1, clamp(x), clamp(y), CurrentTime) ||
        !connection_->finish()) {
        return std::unexpected(InjectorError{});
    }
    return {};
}

Injected<> InputInjector::click(MouseButton button) {
    Display* display = connection_->display();
    const unsigned number = x_button(button);
    if (!XTestFakeButtonEvent(display, number, True, CurrentTime) ||
        !XTestFakeButtonEvent(display, number, False, CurrentTime) || !connection_->finish()) {
        return std::unexpected(InjectorError{});
    }
    return {};
}

Injected<> InputInjector::click(NamedKey key) {
    const KeyCode code = XKeysymToKeycode(connection_->display(), x_keysym(key));
    if (code == 0 || !connection_->click_key(code, false)) return std::unexpected(InjectorError{});
    return {};
}

Injected<> InputInjector::click_character(char32_t character) {
    Display* display = connection_->display();
    // A code that the keyboard map, or an earlier remap, already gives this character.
    for (const KeySym symbol : {keysym_for(character), kUnicodeKeysyms | character}) {
        const KeyCode mapped = XKeysymToKeycode(display, symbol);
        for (bool shifted : {false, true}) {
            if (mapped != 0 && XkbKeycodeToKeysym(display, mapped, 0, shifted ? 1 : 0) == symbol) {
                if (!connection_->click_key(mapped, shifted))
                    return std::unexpected(InjectorError{});
                return {};
            }
        }
    }
    // The mapping stays after the click: clients look the symbol up when they read the event,
    // which may be after this call returns.
    const KeyCode spare = connection_->spare_key_code();
    if (spare == 0) return std::unexpected(InjectorError{});
    KeySym symbols[] = {kUnicodeKeysyms | character, kUnicodeKeysyms | character};
    XChangeKeyboardMapping(display, spare, 2, symbols, 1);
    if (!connection_->finish() || !connection_->click_key(spare, false)) {
        return std::unexpected(InjectorError{});
    }
    return {};
}

}  // namespace lintova::input
