#pragma once

#include "platform/shell/context.h"

namespace lintova {

// The window and page until the generated context takes over.
shell::AppContext provisional_app_context();

}  // namespace lintova
