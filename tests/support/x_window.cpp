/*
 * Implements XClient over one Xlib connection: it finds top-level windows by title, reads their
 * title, size and size hints, asks them to close, and copies their pixels. The connection selects
 * substructure events on the root, so wait_for_window wakes when windows change and then rescans
 * the root's children. The constructor installs an error handler that ignores X errors for the
 * whole process, so calls on vanished windows fail through their return values.
 */
#include "tests/support/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <stdexcept>
#include <thread>

#include "tests/support/x_connection.h"

namespace lintova::test {

// Holds the display pointer; XClient owns it through a raw pointer that its constructor and
// destructor manage.
struct XClient::Connection {
    Display* display;
};

namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go while we look at them; a vanished one must not end the test process,
// which is what Xlib's default handler does.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Reads _NET_WM_NAME as UTF8_STRING, up to 1024 four-byte units; without it the result is nothing,
// and window_title falls back to WM_NAME.
std::optional<std::string> utf8_name(Display* display, Window window) {
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::string name(reinterpret_cast<char*>(data), count);
    XFree(data);
    return name;
}

// Prefers the UTF-8 name and falls back to XFetchName; when neither is set, the result is an empty
// string.
std::string window_title(Display* display, Window window) {
    if (auto name = utf8_name(display, window)) return *name;
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return {};
    std::string copy = name;
    XFree(name);
    return copy;
}

// Checks only direct, viewable children of the root and returns the first whose title matches
// exactly. A window reparented under another window is therefore not found.
std::optional<Window> find_mapped(Display* display, const std::string& title) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
        0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && window_title(display, children[i]) == title) {
            found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

XClient::XClient(const std::string& display) : connection_(new Connection{nullptr}) {
    // Installed before opening, so errors on this connection never reach Xlib's default handler;
    // the handler applies to every connection in the process.
    XSetErrorHandler(ignore_x_error);
    try {
        connection_->display = open_x_display(display);
    } catch (...) {
        delete connection_;
        throw;
    }
    // Map events on the root tell us when a new top-level window appears.
    XSelectInput(connection_->display, DefaultRootWindow(connection_->display),
                 SubstructureNotifyMask);
}

XClient::~XClient() {
    XCloseDisplay(connection_->display);
    delete connection_;
}

// Pending events are drained only to wake up; the decision comes from rescanning the tree, so a
// window mapped before the call is found at once.
std::optional<XWindowId> XClient::wait_for_window(const std::string& title,
                                                  std::chrono::milliseconds timeout) {
    Display* display = connection_->display;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (auto window = find_mapped(display, title)) return *window;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Sleeps until the server sends something, such as a MapNotify through the root selection,
        // or until the deadline passes.
        pollfd entry{ConnectionNumber(display), POLLIN, 0};
        poll(&entry, 1, static_cast<int>(left.count()));
    }
}

std::string XClient::title(XWindowId window) { return window_title(connection_->display, window); }

XSize XClient::size(XWindowId window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection_->display, window, &attributes) == 0)
        throw std::runtime_error("window is gone");
    return {attributes.width, attributes.height};
}

// The hints stay empty when the window has none, and minimum and maximum are filled only when
// their flags are set.
XSizeHints XClient::size_hints(XWindowId window) {
    XSizeHints hints;
    ::XSizeHints raw{};
    long supplied = 0;
    if (XGetWMNormalHints(connection_->display, window, &raw, &supplied) == 0) return hints;
    if (raw.flags & PMinSize) hints.minimum = XSize{raw.min_width, raw.min_height};
    if (raw.flags & PMaxSize) hints.maximum = XSize{raw.max_width, raw.max_height};
    return hints;
}

// Sends the WM_DELETE_WINDOW protocol message; XFlush pushes it out without waiting for any reply.
void XClient::request_close(XWindowId window) {
    Display* display = connection_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Copies the window's pixels with XGetImage and repacks them as RGB bytes. Red is shifted down 16
// bits and green 8, so with masks 0xff0000, 0xff00 and 0xff, pixel 0x336699 gives 0x33, 0x66,
// 0x99.
XImageRgb XClient::screenshot(XWindowId window) {
    const XSize extent = size(window);
    XImage* image = XGetImage(connection_->display, window, 0, 0, extent.width, extent.height,
                              AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("XGetImage failed");
    XImageRgb rgb{extent.width, extent.height, {}};
    rgb.pixels.reserve(static_cast<std::size_t>(extent.width) * extent.height * 3);
    for (int y = 0; y < extent.height; ++y) {
        for (int x = 0; x < extent.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.pixels.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
            rgb.pixels.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
            rgb.pixels.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return rgb;
}

// Polls every 100 ms and tests the condition before the deadline, so a condition that is already
// true returns true even with a zero timeout.
bool XClient::wait_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace lintova::test
