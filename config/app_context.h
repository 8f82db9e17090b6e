#pragma once

#include "platform/shell/context.h"

namespace lintova::config {

// Builds the context from the generated data; run once, on the context thread.
shell::AppContext generate_app_context(shell::EmbeddedAssets assets);

}  // namespace lintova::config
