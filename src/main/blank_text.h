#pragma once

#include <string_view>

namespace lintova {

// True when `text` is empty or holds only Unicode white space (the White_Space property).
// Text that is not valid UTF-8 is never blank.
bool is_blank(std::string_view text);

}  // namespace lintova
