#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/input/input_injector.h"
#include "src/main/control_event.h"

namespace lintova {

struct PixelPosition {
    std::int32_t x;
    std::int32_t y;
};

// The fractions clamped to [0, 1], scaled and truncated toward zero, saturating at the int32 range.
PixelPosition pointer_target(const ControlEvent::Pointer& pointer);
input::MouseButton mouse_button_for(std::string_view button);
// Nothing for the empty text and for texts of two or more Unicode scalar values.
std::optional<std::variant<input::NamedKey, char32_t>> key_for(std::string_view key);

std::expected<void, std::string> inject_input(const ControlEvent& event);

}  // namespace lintova
