#include "src/main/input_command.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lintova {
namespace {

std::int32_t saturating_truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double clamp_fraction(double fraction) {
    const double at_least_zero = std::max(0.0, fraction);
    return at_least_zero > 1.0 ? 1.0 : at_least_zero;
}

// The one scalar value that the UTF-8 text consists of, or nothing.
std::optional<char32_t> single_scalar(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (text.size() != length || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4) {
        return std::nullopt;
    }
    char32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[index]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        scalar = (scalar << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (scalar < kSmallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        return std::nullopt;
    }
    return scalar;
}

std::expected<void, std::string> move_pointer(input::InputInjector& injector,
                                              const ControlEvent::Pointer& pointer) {
    const PixelPosition target = pointer_target(pointer);
    if (!injector.move_pointer(target.x, target.y)) {
        return std::unexpected("Remote pointer movement was blocked by the operating system.");
    }
    return {};
}

std::expected<void, std::string> click_button(input::InputInjector& injector,
                                              const ControlEvent::Click& click) {
    if (!injector.click(mouse_button_for(click.button))) {
        return std::unexpected("Remote mouse click was blocked by the operating system.");
    }
    return {};
}

std::expected<void, std::string> click_key(input::InputInjector& injector,
                                           const ControlEvent::Key& key) {
    const auto chosen = key_for(key.key);
    if (!chosen) return {};
    const auto clicked = std::visit(
        [&](const auto& which) {
            if constexpr (std::is_same_v<std::decay_t<decltype(which)>, char32_t>) {
                return injector.click_character(which);
            } else {
                return injector.click(which);
            }
        },
        *chosen);
    if (!clicked) return std::unexpected("Remote key press was blocked by the operating system.");
    return {};
}

}  // namespace

PixelPosition pointer_target(const ControlEvent::Pointer& pointer) {
    return {saturating_truncate(clamp_fraction(pointer.x) * pointer.width),
            saturating_truncate(clamp_fraction(pointer.y) * pointer.height)};
}

input::MouseButton mouse_button_for(std::string_view button) {
    if (button == "right") return input::MouseButton::Right;
    if (button == "middle") return input::MouseButton::Middle;
    return input::MouseButton::Left;
}

std::optional<std::variant<input::NamedKey, char32_t>> key_for(std::string_view key) {
    if (key == " ") return input::NamedKey::Space;
    if (key == "Tab") return input::NamedKey::Tab;
    if (key == "Enter") return input::NamedKey::Return;
    if (key == "Escape") return input::NamedKey::Escape;
    if (key == "Backspace") return input::NamedKey::Backspace;
    if (auto scalar = single_scalar(key)) return *scalar;
    return std::nullopt;
}

std::expected<void, std::string> inject_input(const ControlEvent& event) {
    // Created on every call, before the event is looked at, and released before answering.
    auto injector = input::InputInjector::create();
    if (!injector) {
        return std::unexpected("Remote control needs macOS Accessibility permission for Lintova.");
    }
    return std::visit(
        [&](const auto& which) -> std::expected<void, std::string> {
            using Which = std::decay_t<decltype(which)>;
            if constexpr (std::is_same_v<Which, ControlEvent::Pointer>) {
                return move_pointer(*injector, which);
            } else if constexpr (std::is_same_v<Which, ControlEvent::Click>) {
                return click_button(*injector, which);
            } else {
                return click_key(*injector, which);
            }
        },
        event.variant);
}

}  // namespace lintova
