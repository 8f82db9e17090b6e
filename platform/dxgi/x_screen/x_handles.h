#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <memory>

namespace lintova::dxgi::x_screen {

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// One X connection, shared by the adapter, output, device and duplication made from it.
using Connection = std::shared_ptr<Display>;

inline Connection open_connection() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return Connection(display, XCloseDisplay);
}

}  // namespace lintova::dxgi::x_screen
