#pragma once

#include <expected>
#include <string>
#include <vector>

#include "tests/support/accessibility_bus.h"

namespace lintova::test {

// One node of an application's accessibility tree, as a screen reader meets it.
struct AccessibleNode {
    std::string role;  // AT-SPI's role name: "push button", "heading", "section", ...
    std::string name;
    std::string text;
    std::vector<std::string> actions;
    int depth = 0;  // below the application
};

// What one look at an application's windows found.
struct AccessibleWindows {
    bool found = false;                 // the application is on the accessibility bus
    std::vector<AccessibleNode> nodes;  // depth first, in the order of the windows' contents

    bool has(const std::string& role, const std::string& name) const;
    // One line per node, indented by depth, for a test's message.
    std::string describe() const;
};

// What one press came to: delivered to the node, or why not (no such node, the states it
// lacked, or its refusal).
struct AccessiblePress {
    bool delivered = false;
    std::string undelivered;
};

// Reads and presses what one application shows on an accessibility bus, through
// tests/support/accessibility_tree.py; a failure of that program comes back as its error.
class AccessibleApplication {
  public:
    AccessibleApplication(std::string name, const AccessibilityBus& bus);

    std::expected<AccessibleWindows, std::string> look() const;
    // Does the first action of the first node with this role and name, which presses a
    // button, once the node is showing, visible and enabled.
    std::expected<AccessiblePress, std::string> press(const std::string& role,
                                                      const std::string& name) const;

  private:
    std::expected<std::string, std::string> run(std::vector<std::string> arguments) const;

    std::string name_;
    const AccessibilityBus& bus_;
};

}  // namespace lintova::test
