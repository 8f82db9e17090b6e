#include "src/main/input_command.h"

namespace lintova {

std::expected<void, std::string> inject_input(const ControlEvent&) {
    return std::unexpected("This Lintova build cannot inject remote input yet.");
}

}  // namespace lintova
