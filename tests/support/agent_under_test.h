#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/accessibility_bus.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/support_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb.h"

namespace lintova::test {

struct AgentScreen {
    int width = 1280;
    int height = 800;
};

// The built agent in its real window under a private Xvfb, against the local service on
// https://localhost: port 443, so only inside a network namespace of the test's own. The test
// reads and presses the window's contents through the accessibility tree, on buses of its own,
// as a screen reader would; screenshots of the window are kept for people to look at.
class AgentUnderTest {
  public:
    AgentUnderTest(const std::filesystem::path& executable, std::filesystem::path screenshots,
                   AgentScreen screen = {});

    SupportService& service() { return service_; }
    const std::string& display() const { return xvfb_.display(); }
    ChildProcess& process() { return agent_; }
    const std::optional<XWindowId>& window() const { return window_; }
    // For a missing window: what was waited for, and what the agent said meanwhile.
    std::string why_no_window();

    // The remote ID that the page registered, which the service gives as the session code.
    std::expected<std::string, std::string> registered_code();
    // The first POST whose path ends with `suffix`, once the service has it.
    std::optional<ReceivedRequest> wait_for_post(
        const std::string& suffix, std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Screenshots the window (kept as `name`.png) and reads its accessibility tree until
    // `seen` accepts what the tree shows, for a minute at most. The failure tells why: the
    // error of a program that failed, or the tree as it was last seen.
    std::expected<void, std::string> window_until(const std::string& name,
                                                  const std::function<bool()>& seen);
    // On the last look at the tree: the code as the text of a section of the page; a node
    // whose text holds one of `lines`; a node of this role and name.
    bool shows_code(const std::string& code) const;
    bool shows_any_of(const std::vector<std::string>& lines) const;
    bool shows(const std::string& role, const std::string& name) const;
    // The last look at the tree, one node a line.
    std::string last_text() const { return last_look_.describe(); }

    // Waits for the consent box and presses `button` ("Allow connection" or "Decline") through
    // the tree, again only while the press cannot be delivered; fails unless that one press
    // gives exactly one consent answer, each within a bound.
    std::expected<void, std::string> answer_consent(const std::string& button,
                                                    const std::string& screenshot_name);
    std::expected<void, std::string> allow_connection(const std::string& screenshot_name) {
        return answer_consent("Allow connection", screenshot_name);
    }
    // Closes the window as a customer does; fails unless the agent then ends within a bound,
    // with exit code 0 and no sanitizer report on its standard error.
    std::expected<void, std::string> close_window();
    // Once the consent's own reply has started the stream: every later poll that says
    // "consent_granted" would set the approval line again, while failed polls change nothing
    // on the page, so failing them keeps the line that the streaming commands show last.
    void hold_status_line();

    // The POSTs so far whose path ends with `suffix`.
    std::size_t posts_ending(const std::string& suffix);

  private:
    std::filesystem::path screenshots_;
    SupportService service_{443};
    TempDir app_data_;
    Xvfb xvfb_;
    AccessibilityBus accessibility_;
    XClient x_;
    ChildProcess agent_;
    AccessibleApplication tree_;
    std::optional<XWindowId> window_;
    AccessibleWindows last_look_;
};

// For a fixture's TearDown: closes the window and fails the test unless the agent then ends
// cleanly. A window that never showed has failed the test already.
void end_as_a_customer_does(AgentUnderTest& agent);

}  // namespace lintova::test
