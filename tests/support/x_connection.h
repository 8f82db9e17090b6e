#pragma once

#include <X11/Xlib.h>

#include <string>

namespace lintova::test {

// XOpenDisplay within a minute, or throws with the display's name: Xlib has no time-out of its
// own, and a server that never answers the connection setup would hold the test until ctest
// kills it, telling nothing.
Display* open_x_display(const std::string& display);

}  // namespace lintova::test
