#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lintova::test {

using XWindowId = unsigned long;

struct XSize {
    int width = 0;
    int height = 0;
    bool operator==(const XSize&) const = default;
};

// The size limits a window asks of the window manager (WM_NORMAL_HINTS).
struct XSizeHints {
    std::optional<XSize> minimum;
    std::optional<XSize> maximum;
    // A window whose minimum equals its maximum cannot be resized by its frame.
    bool fixed() const { return minimum && maximum && *minimum == *maximum; }
};

// Pixels of a window, rows top to bottom, three bytes (red, green, blue) per pixel.
struct XImageRgb {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A client connection to an X display for looking at and driving the windows under test.
class XClient {
  public:
    explicit XClient(const std::string& display);  // throws when the display cannot be opened
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Waits for a mapped top-level window with this title (EWMH name, else WM_NAME).
    std::optional<XWindowId> wait_for_window(const std::string& title,
                                             std::chrono::milliseconds timeout);
    std::string title(XWindowId window);
    XSize size(XWindowId window);
    XSizeHints size_hints(XWindowId window);
    // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    void request_close(XWindowId window);
    XImageRgb screenshot(XWindowId window);
    // Re-checks the condition every 100 ms until it holds or the timeout passes. For what
    // another client paints, X sends us no event to wait for.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  private:
    struct Connection;
    Connection* connection_;
};

}  // namespace lintova::test
