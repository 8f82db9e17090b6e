/*
 * Opens an Xlib display on a detached thread and waits up to a minute for it, turning both a hang
 * and a failed open into an exception that names the display.
 */
#include "tests/support/x_connection.h"

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace lintova::test {

Display* open_x_display(const std::string& display) {
    using namespace std::chrono_literals;
    // The promise is shared, so the detached thread still owns it after this function has thrown
    // and returned.
    auto opened = std::make_shared<std::promise<Display*>>();
    auto connection = opened->get_future();
    // Left behind when the server does not answer: the test fails, and its process ends.
    std::thread([opened, display] { opened->set_value(XOpenDisplay(display.c_str())); }).detach();
    if (connection.wait_for(60s) != std::future_status::ready) {
        throw std::runtime_error("display " + display +
                                 " did not answer a connection within a minute");
    }
    Display* const opened_display = connection.get();
    if (opened_display == nullptr) throw std::runtime_error("cannot open display " + display);
    return opened_display;
}

}  // namespace lintova::test
