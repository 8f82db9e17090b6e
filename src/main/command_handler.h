#pragma once

#include "platform/shell/command.h"

namespace lintova {

// The one handler for the application's nine commands. True when the name is one of them
// (the request has then been answered); false, without answering, for any other name.
bool handle_invoke(shell::CommandRequest& request);

}  // namespace lintova
