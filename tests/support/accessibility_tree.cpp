/*
 * Runs the helper script on the bus's environment and turns its JSON answer into C++ values. run
 * builds the command line, and parsed checks that the answer is an object carrying "found". look
 * then flattens the nested nodes into depth-first order, and press turns an undelivered press into
 * a sentence for the test. Output that does not parse comes back as the error string along with
 * the raw text.
 */
#include "tests/support/accessibility_tree.h"

#include <algorithm>

#include "platform/json/value.h"
#include "tests/support/program_output.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

// Pre-order walk: each node is appended before its children, so a window holding a button yields
// the window at depth 0 followed by the button at depth 1.
void flatten(const json::Value& nodes, int depth, std::vector<AccessibleNode>& into) {
    for (const auto& node : nodes) {
        into.push_back({.role = node.at("role").get<std::string>(),
                        .name = node.at("name").get<std::string>(),
                        .text = node.at("text").get<std::string>(),
                        .actions = node.at("actions").get<std::vector<std::string>>(),
                        .depth = depth});
        flatten(node.at("children"), depth + 1, into);
    }
}

// The program's answer, or what was wrong with it.
std::expected<json::Value, std::string> parsed(const std::string& output) {
    // The third argument turns off exceptions, so output that does not parse comes back marked as
    // discarded rather than throwing.
    auto value = json::Value::parse(output, nullptr, false);
    // Every answer, whether from "tree" or from "press", must carry "found"; anything else is
    // reported verbatim.
    if (value.is_discarded() || !value.is_object() || !value.contains("found")) {
        return std::unexpected("accessibility_tree.py answered: " + output);
    }
    return value;
}

}  // namespace

bool AccessibleWindows::has(const std::string& role, const std::string& name) const {
    return std::ranges::any_of(
        nodes, [&](const AccessibleNode& node) { return node.role == role && node.name == name; });
}

std::string AccessibleWindows::describe() const {
    // Keeps an application absent from the bus distinct from one whose windows are empty, which
    // gives an empty string.
    if (!found) return "(the application is not on the accessibility bus)";
    std::string text;
    for (const auto& node : nodes) {
        // Two spaces per level: a push button named OK at depth 2 gives four spaces, then push
        // button "OK".
        text += std::string(2 * node.depth, ' ') + node.role;
        if (!node.name.empty()) text += " \"" + node.name + "\"";
        if (!node.text.empty()) text += ": " + node.text;
        text += "\n";
    }
    return text;
}

AccessibleApplication::AccessibleApplication(std::string name, const AccessibilityBus& bus)
    : name_(std::move(name)), bus_(bus) {}

std::expected<AccessibleWindows, std::string> AccessibleApplication::look() const {
    const auto output = run({"tree"});
    if (!output) return std::unexpected(output.error());
    const auto answer = parsed(*output);
    if (!answer) return std::unexpected(answer.error());
    // nodes starts empty so that flatten can append to it in place.
    AccessibleWindows windows{.found = answer->at("found").get<bool>(), .nodes = {}};
    flatten(answer->at("nodes"), 0, windows.nodes);
    return windows;
}

std::expected<AccessiblePress, std::string> AccessibleApplication::press(
    const std::string& role, const std::string& name) const {
    const auto output = run({"press", role, name});
    if (!output) return std::unexpected(output.error());
    const auto answer = parsed(*output);
    if (!answer) return std::unexpected(answer.error());
    if (answer->at("delivered").get<bool>())
        return AccessiblePress{.delivered = true, .undelivered = {}};
    // With lacking ["showing", "enabled"] this builds: the push button "Decline" is not showing
    // enabled.
    std::string why = "the " + role + " \"" + name + "\" ";
    if (!answer->at("found").get<bool>()) {
        why += "is not in the tree";
    } else if (const auto lacking = answer->at("lacking").get<std::vector<std::string>>();
               !lacking.empty()) {
        why += "is not";
        for (const auto& state : lacking) why += " " + state;
    } else {
        why += "refused the press";
    }
    return AccessiblePress{.delivered = false, .undelivered = why};
}

std::expected<std::string, std::string> AccessibleApplication::run(
    std::vector<std::string> arguments) const {
    // Debian's own Python, which has the AT-SPI bindings that another one on PATH may lack,
    // isolated from the PYTHON* variables that such another one may have set.
    std::vector<std::string> argv = {"/usr/bin/python3", "-I", LINTOVA_ACCESSIBILITY_TREE_SCRIPT,
                                     name_};
    // The subcommand follows the script and the application name, e.g. python3 -I script name
    // press role name.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The bus's environment points the script at this test's own accessibility bus.
    return run_to_end(argv, 120s, bus_.environment());
}

}  // namespace lintova::test
