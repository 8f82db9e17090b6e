/*
 * Writes and reads a string property on a display's root window, each through its own short-lived
 * connection, so the writer and the reader are separate clients. The property's atom is interned
 * on demand, which creates it if it does not exist yet.
 */
#include "tests/support/x_root_mark.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/x_connection.h"

namespace lintova::test {
namespace {

Atom mark_atom(Display* connection) { return XInternAtom(connection, "LINTOVA_TEST_MARK", False); }

}  // namespace

void mark_root_window(const std::string& display, const std::string& value) {
    Display* connection = open_x_display(display);
    // PropModeReplace with format 8 stores the bytes of value as a STRING, overwriting any earlier
    // mark.
    XChangeProperty(connection, DefaultRootWindow(connection), mark_atom(connection), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
    XCloseDisplay(connection);
}

std::optional<std::string> root_window_mark(const std::string& display) {
    Display* connection = open_x_display(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> mark;
    // Asks for at most 1024 four-byte units, which is 4096 bytes of mark; a failed call or no data
    // gives nothing.
    if (XGetWindowProperty(connection, DefaultRootWindow(connection), mark_atom(connection), 0,
                           1024, False, XA_STRING, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        mark.emplace(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    XCloseDisplay(connection);
    return mark;
}

}  // namespace lintova::test
