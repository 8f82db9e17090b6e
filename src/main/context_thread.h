#pragma once

#include <expected>
#include <functional>

#include "platform/shell/context.h"

namespace lintova {

enum class ContextThreadError {
    cannot_create,  // the thread with its 8 MiB stack could not be started
    build_failed,   // building the context threw on that thread
};

// Builds the application context on a thread of its own with an 8 MiB stack and waits
// for it, so the deep generated initialisers never run on the main thread's stack.
std::expected<shell::AppContext, ContextThreadError> build_context_on_thread(
    const std::function<shell::AppContext()>& build);

}  // namespace lintova
