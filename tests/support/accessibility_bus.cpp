#include "tests/support/accessibility_bus.h"

#include <chrono>
#include <stdexcept>

#include "tests/support/program_output.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

constexpr auto start_limit = 60s;

std::string session_bus_address(ChildProcess& session_bus) {
    if (auto address = session_bus.read_line(start_limit); address && !address->empty()) {
        return *address;
    }
    const auto exit_code = session_bus.wait(0ms);
    throw std::runtime_error(exit_code ? "dbus-daemon exited with " + std::to_string(*exit_code) +
                                             ": " + session_bus.standard_error()
                                       : "dbus-daemon gave no address");
}

}  // namespace

AccessibilityBus::AccessibilityBus(const std::string& display)
    : session_bus_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1",
                    "--address=unix:dir=" + runtime_.path().string()},
                   // What the launcher that the bus starts inherits.
                   {{"DISPLAY", display}, {"XDG_RUNTIME_DIR", runtime_.path().string()}}),
      environment_({{"DBUS_SESSION_BUS_ADDRESS", session_bus_address(session_bus_)},
                    {"DISPLAY", display},
                    // Nothing from the test's own desktop may lead a program elsewhere, or
                    // turn its accessibility off.
                    {"AT_SPI_BUS_ADDRESS", std::nullopt},
                    {"NO_AT_BRIDGE", std::nullopt}}) {
    // The first call has the session bus start the launcher, which answers once the
    // accessibility bus is up.
    const auto address =
        run_to_end({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                   start_limit, environment_);
    if (!address) throw std::runtime_error("no accessibility bus: " + address.error());
}

}  // namespace lintova::test
