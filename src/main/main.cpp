#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/shell/app.h"
#include "src/main/app_state.h"
#include "src/main/command_handler.h"
#include "src/main/context_thread.h"
#include "src/main/provisional_context.h"

namespace {

constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(kFatalExitCode);
}

}  // namespace

int main() {
    // Without an accessibility bus GTK warns on every start; set before GTK starts.
    setenv("NO_AT_BRIDGE", "1", 0);

    lintova::shell::Builder builder;
    builder.manage<lintova::AppState>();
    builder.invoke_handler(lintova::handle_invoke);

    auto context = lintova::build_context_on_thread(lintova::provisional_app_context);
    if (!context) {
        fatal(context.error() == lintova::ContextThreadError::cannot_create
                  ? "unable to create thread with 8MiB stack"
                  : "the generated application context failed during creation");
    }

    auto app = builder.build(std::move(*context));
    if (!app) fatal("error while running Lintova: " + app.error().message);
    app->run();
}
