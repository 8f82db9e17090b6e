/*
 * Builder keeps an invoke key, a state registry and a command handler in one heap block until
 * build moves them out. build makes a Dispatcher from the three and opens a WebWindow with the
 * context and the key. App then owns only that window. Call manage and invoke_handler before
 * build: afterwards parts_ is null, and every Builder member that uses it dereferences null.
 */
#include "platform/shell/app.h"

#include "platform/shell/dispatcher.h"
#include "platform/shell/invoke_key.h"
#include "platform/shell/web_window.h"

namespace lintova::shell {

struct Builder::Parts {
    // Drawn when each Builder is constructed, so the Builder constructor throws whenever
    // make_invoke_key throws.
    std::string invoke_key = make_invoke_key();
    std::unique_ptr<StateRegistry> state = std::make_unique<StateRegistry>();
    CommandHandler handler;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

StateRegistry& Builder::registry() { return *parts_->state; }

Builder& Builder::invoke_handler(CommandHandler handler) {
    parts_->handler = std::move(handler);
    return *this;
}

std::expected<App, ShellError> Builder::build(AppContext context) {
    auto parts = std::move(parts_);
    // The key goes in as an lvalue, so the dispatcher gets a copy; only the line below moves the
    // original into the window, so the copy must come first.
    Dispatcher dispatcher(parts->invoke_key, std::move(parts->state), std::move(parts->handler));
    auto window =
        WebWindow::open(std::move(context), std::move(parts->invoke_key), std::move(dispatcher));
    if (!window) return std::unexpected(std::move(window.error()));
    return App(std::move(*window));
}

App::App(std::unique_ptr<WebWindow> window) : window_(std::move(window)) {}
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

void App::run() { window_->run(); }

}  // namespace lintova::shell
