#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "platform/shell/command.h"
#include "platform/shell/context.h"
#include "platform/shell/state_registry.h"

namespace lintova::shell {

struct ShellError {
    std::string message;
};

class App;
class WebWindow;

// Collects shared state and the command handler before the window exists. Each builder
// draws a fresh random invoke key that the page's bridge must send with every request.
class Builder {
  public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    // False when a value of this type is already registered.
    template <class T, class... Args>
    bool manage(Args&&... args) {
        return registry().manage<T>(std::forward<Args>(args)...);
    }

    Builder& invoke_handler(CommandHandler handler);

    // Opens the window that the context describes; the builder is spent afterwards.
    std::expected<App, ShellError> build(AppContext context);

  private:
    StateRegistry& registry();

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// A built application with its window on screen.
class App {
  public:
    ~App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    // Runs the event loop on the calling thread; when the window closes the process ends
    // with exit code 0. Nothing owned by the application is torn down first.
    [[noreturn]] void run();

  private:
    friend class Builder;
    explicit App(std::unique_ptr<WebWindow> window);

    std::unique_ptr<WebWindow> window_;
};

}  // namespace lintova::shell
