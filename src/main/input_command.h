#pragma once

#include <expected>
#include <string>

#include "src/main/control_event.h"

namespace lintova {

std::expected<void, std::string> inject_input(const ControlEvent& event);

}  // namespace lintova
