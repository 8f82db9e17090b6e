#pragma once

#include <expected>
#include <string>

#include "platform/json/value.h"

namespace lintova {

// One remote input event, tagged by its type ("pointer", "click" or "key").
struct ControlEvent {
    std::string type;
};

// The event argument as the bridge delivers it; a mismatch gives the reader's description.
std::expected<ControlEvent, std::string> read_control_event(const json::Value& value);

}  // namespace lintova
