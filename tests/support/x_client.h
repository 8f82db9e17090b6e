#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lintova::test {

// An Xlib client of a test display: paints known pictures on the root window, and records the
// input that reaches a window covering the screen.
class XClient {
  public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Colours are 0xRRGGBB; painting returns once the server has drawn.
    void fill_screen(std::uint32_t rgb);
    void fill_rectangle(int x, int y, int width, int height, std::uint32_t rgb);

    struct Pointer {
        int x;
        int y;
    };
    Pointer pointer() const;

    struct Recorded {
        enum class Kind { PressedButton, ReleasedButton, PressedKey, ReleasedKey } kind;
        unsigned button_or_keycode;
        char32_t character;  // the key's symbol as a character, 0 for buttons and function keys
        unsigned long keysym;
    };
    // Maps a focused window over the whole screen; from then on its input is recorded.
    void start_recording();
    // Waits at most the time-out for the given number of recorded events.
    std::vector<Recorded> wait_for_events(std::size_t count, std::chrono::milliseconds timeout);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lintova::test
