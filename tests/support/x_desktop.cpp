/*
 * Acts as an X client of a test display: it paints the root window and records keyboard and
 * pointer input that reaches a full-screen window. start_recording must come before
 * wait_for_events. wait_for_events reads events from the same connection into a buffer in Impl and
 * hands that buffer over once enough have arrived or the time is up. The painting calls end with
 * XSync, so they return only after the server has processed the requests.
 */
#include "tests/support/x_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <stdexcept>
#include <utility>

#include "tests/support/x_connection.h"

namespace lintova::test {

struct XDesktop::Impl {
    Display* display = nullptr;
    Window window = 0;
    std::vector<Recorded> events;
};

namespace {

// Maps a keysym to the character it types. Latin-1 keysyms equal their code point, so 0x41 gives
// 'A'. Keysyms of the form 0x01000000 + U give Unicode U, so 0x010020ac gives 0x20ac. Anything
// else, such as a function key, gives 0.
char32_t character_of(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        return static_cast<char32_t>(keysym);
    }
    if ((keysym & 0xff000000) == 0x01000000) return static_cast<char32_t>(keysym & 0x00ffffff);
    return 0;
}

}  // namespace

XDesktop::XDesktop(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->display = open_x_display(display);
}

XDesktop::~XDesktop() { XCloseDisplay(impl_->display); }

void XDesktop::fill_screen(std::uint32_t rgb) {
    Display* display = impl_->display;
    const Window root = DefaultRootWindow(display);
    // The value is passed to the server as a raw pixel, not allocated from a colormap.
    XSetWindowBackground(display, root, rgb);
    XClearWindow(display, root);
    XSync(display, False);
}

void XDesktop::fill_rectangle(int x, int y, int width, int height, std::uint32_t rgb) {
    Display* display = impl_->display;
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetForeground(display, gc, rgb);
    // IncludeInferiors makes the fill draw over child windows too, not only the bare root.
    XSetSubwindowMode(display, gc, IncludeInferiors);
    XFillRectangle(display, root, gc, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XSync(display, False);
}

XDesktop::Pointer XDesktop::pointer() const {
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned mask = 0;
    XQueryPointer(impl_->display, DefaultRootWindow(impl_->display), &root_return, &child, &root_x,
                  &root_y, &window_x, &window_y, &mask);
    return {root_x, root_y};
}

void XDesktop::start_recording() {
    Display* display = impl_->display;
    const int screen = DefaultScreen(display);
    // No border and a black background, at the default screen's full size.
    impl_->window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                            DisplayWidth(display, screen), DisplayHeight(display, screen), 0, 0, 0);
    XSelectInput(
        display, impl_->window,
        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapRaised(display, impl_->window);
    // Blocks until MapNotify, since input focus can only be set on a viewable window; any events
    // read before it are discarded.
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, impl_->window, RevertToParent, CurrentTime);
    XSync(display, False);
}

std::vector<XDesktop::Recorded> XDesktop::wait_for_events(std::size_t count,
                                                          std::chrono::milliseconds timeout) {
    Display* display = impl_->display;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Pending events are all taken, so more than count may be returned. The buffer is emptied on
    // every return, so nothing carries over to the next call.
    while (impl_->events.size() < count) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
                // Refreshes Xlib's keyboard mapping, so the XLookupKeysym below uses the new
                // layout.
                case MappingNotify:
                    XRefreshKeyboardMapping(&event.xmapping);
                    break;
                case ButtonPress:
                case ButtonRelease:
                    impl_->events.push_back({event.type == ButtonPress
                                                 ? Recorded::Kind::PressedButton
                                                 : Recorded::Kind::ReleasedButton,
                                             event.xbutton.button, 0, 0});
                    break;
                case KeyPress:
                case KeyRelease: {
                    // Index 0 is the keysym without modifiers.
                    const KeySym keysym = XLookupKeysym(&event.xkey, 0);
                    impl_->events.push_back({event.type == KeyPress ? Recorded::Kind::PressedKey
                                                                    : Recorded::Kind::ReleasedKey,
                                             event.xkey.keycode, character_of(keysym), keysym});
                    break;
                }
                default:
                    break;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (impl_->events.size() >= count || left.count() <= 0) break;
        // Sleeps until the connection is readable or the rest of the time runs out; XPending then
        // picks up whatever arrived.
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    return std::exchange(impl_->events, {});
}

}  // namespace lintova::test
