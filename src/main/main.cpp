#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/app_context.h"
#include "config/generated.h"
#include "platform/shell/app.h"
#include "platform/webrtc/process_exit.h"
#include "src/main/app_state.h"
#include "src/main/command_handler.h"
#include "src/main/context_thread.h"

namespace {

constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(kFatalExitCode);
}

}  // namespace

// Every fatal start-up failure ends the process with 101, also one that throws.
int main() try {
    lintova::webrtc::leave_openssl_state_to_process_exit();
    lintova::shell::Builder builder;
    builder.manage<lintova::AppState>();
    builder.invoke_handler(lintova::handle_invoke);

    auto context = lintova::build_context_on_thread([] {
        return lintova::config::generate_app_context(lintova::generated::embedded_assets());
    });
    if (!context) {
        fatal(context.error() == lintova::ContextThreadError::cannot_create
                  ? "unable to create thread with 8MiB stack"
                  : "the generated application context failed during creation");
    }

    auto app = builder.build(std::move(*context));
    if (!app) fatal("error while running Lintova: " + app.error().message);
    app->run();
} catch (const std::exception& failure) {
    fatal(std::string("Lintova failed to start: ") + failure.what());
}
