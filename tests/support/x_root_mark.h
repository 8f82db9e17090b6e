#pragma once

#include <optional>
#include <string>

namespace lintova::test {

// What the accessibility bus's launcher does with AT_SPI_BUS: connects, sets a property on the
// root window, leaves. The server is then without clients.
void mark_root_window(const std::string& display, const std::string& value);

// The mark as the next client reads it; nothing when there is none.
std::optional<std::string> root_window_mark(const std::string& display);

}  // namespace lintova::test
