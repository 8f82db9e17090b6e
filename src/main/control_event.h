#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "platform/json/value.h"

namespace lintova {

// One remote input event, tagged by its type ("pointer", "click" or "key").
struct ControlEvent {
    struct Pointer {
        double x;  // fractions of the screen
        double y;
        std::uint32_t width;  // pixels by which x and y are scaled
        std::uint32_t height;
    };
    struct Click {
        std::string button;
    };
    struct Key {
        std::string key;
    };

    std::variant<Pointer, Click, Key> variant;
};

// The event argument as the bridge delivers it, as an object or as an array (the tag, then the
// fields in order); a mismatch gives the reader's description.
std::expected<ControlEvent, std::string> read_control_event(const json::Value& value);

}  // namespace lintova
