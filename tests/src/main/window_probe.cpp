// The start-up of the agent with a probe page in place of the real one. The page drives
// the bridge and hands its findings to the test through the probe_report command, which
// only this program knows.
#include <cstdio>
#include <cstdlib>

#include "config/app_context.h"
#include "config/generated.h"
#include "platform/shell/app.h"
#include "src/main/app_state.h"
#include "src/main/command_handler.h"

namespace {

bool probe_handler(lintova::shell::CommandRequest& request) {
    if (request.name != "probe_report") return lintova::handle_invoke(request);
    const auto* report = std::get_if<lintova::json::Value>(&request.payload);
    std::printf("probe-report %s\n", report != nullptr ? report->dump().c_str() : "null");
    std::fflush(stdout);
    request.responder.respond("null");
    return true;
}

}  // namespace

int main() {
    // Stands for the libraries' own shutdown code, which must not run under a stream's threads
    // when the window closes: run, it ends the program with exit code 3.
    std::atexit([] { std::_Exit(3); });
    lintova::shell::Builder builder;
    builder.manage<lintova::AppState>();
    builder.invoke_handler(probe_handler);
    // The generated data of this program holds the probe pages in place of the real ones.
    auto context = lintova::config::generate_app_context(lintova::generated::embedded_assets());
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().message.c_str());
        return 101;
    }
    app->run();
}
