#pragma once

#include <chrono>
#include <thread>

namespace lintova::test {

// Waits for something that only shows from outside (the service's request log, the pixels of
// a window, a browser's report): none of them tells a test when it changes.
template <class Probe>
auto eventually(std::chrono::milliseconds limit, Probe probe) -> decltype(probe()) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto found = probe(); found || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        std::this_thread::sleep_for(200ms);
    }
}

}  // namespace lintova::test
