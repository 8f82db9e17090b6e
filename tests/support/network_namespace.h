#pragma once

#include <expected>
#include <string>

namespace lintova::test {

// Moves the calling process into a network namespace of its own with only the loopback
// interface up, so nothing it sends can leave the machine and its ports (443 included) are
// its own. Call it before any thread starts; needs root.
std::expected<void, std::string> enter_private_network();

}  // namespace lintova::test
