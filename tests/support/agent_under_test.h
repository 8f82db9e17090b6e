#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/support_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_image.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb.h"

namespace lintova::test {

struct AgentScreen {
    int width = 1280;
    int height = 800;
};

// The built agent in its real window under a private Xvfb, against the local service on
// https://localhost: port 443, so only inside a network namespace of the test's own.
class AgentUnderTest {
  public:
    AgentUnderTest(const std::filesystem::path& executable, std::filesystem::path screenshots,
                   AgentScreen screen = {});

    SupportService& service() { return service_; }
    const std::string& display() const { return xvfb_.display(); }
    ChildProcess& process() { return agent_; }
    const std::optional<XWindowId>& window() const { return window_; }
    const std::string& last_text() const { return last_text_; }

    // The remote ID that the page registered, which the service gives as the session code.
    std::optional<std::string> registered_code();
    // The first POST whose path ends with `suffix`, once the service has it.
    std::optional<ReceivedRequest> wait_for_post(
        const std::string& suffix, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Screenshots the window (kept as `name`.png) until `seen` accepts it, for 20 s at most.
    bool window_until(const std::string& name, const std::function<bool()>& seen);
    // On the last screenshot, by OCR.
    bool shows_any_of(const std::vector<std::string>& lines);
    bool shows_code(const std::string& code);
    bool shows_colour(Rgb colour, int min_width) const;

    // Waits for the consent box and clicks its "Allow connection" button.
    std::expected<void, std::string> allow_connection(const std::string& screenshot_name);
    // Once the consent's own reply has started the stream: every later poll that says
    // "consent_granted" would set the approval line again, while failed polls change nothing
    // on the page, so failing them keeps the line that the streaming commands show last.
    void hold_status_line();

  private:
    std::filesystem::path screenshots_;
    SupportService service_{443};
    TempDir app_data_;
    Xvfb xvfb_;
    XClient x_;
    ChildProcess agent_;
    std::optional<XWindowId> window_;
    XImageRgb last_image_;
    std::filesystem::path last_png_;
    std::string last_text_;
};

}  // namespace lintova::test
