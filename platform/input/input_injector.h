#pragma once

// Injects pointer, button and key input into the desktop through the X server's XTest extension.

#include <cstdint>
#include <expected>
#include <memory>

namespace lintova::input {

enum class MouseButton { Left, Middle, Right };
enum class NamedKey { Space, Tab, Return, Escape, Backspace };

// The injector's failures carry no detail: callers choose their own words.
struct InjectorError {};

template <class T = void>
using Injected = std::expected<T, InjectorError>;

class InputInjector {
  public:
    static Injected<InputInjector> create();

    InputInjector(InputInjector&&) noexcept;
    InputInjector& operator=(InputInjector&&) noexcept;
    // Lets go of any key still held.
    ~InputInjector();

    Injected<> move_pointer(std::int32_t x, std::int32_t y);
    Injected<> click(MouseButton button);
    Injected<> click(NamedKey key);
    // Also characters that the keyboard map lacks: a spare key code is mapped to them.
    Injected<> click_character(char32_t character);

    class Connection;

  private:
    explicit InputInjector(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

}  // namespace lintova::input
