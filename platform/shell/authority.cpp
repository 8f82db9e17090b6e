/*
 * CommandAuthority decides each call's Verdict from its grant table. Shell-prefixed commands and
 * app ACLs are checked against per-command grant entries; each entry is matched by origin and by
 * window or webview label globs. The two text helpers build the refusal messages the dispatcher
 * sends back.
 */
#include "platform/shell/authority.h"

#include <fnmatch.h>

#include <algorithm>

namespace lintova::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool glob_matches(const std::string& pattern, const std::string& text) {
    return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

bool any_matches(const std::vector<std::string>& patterns, const std::string& label) {
    return std::ranges::any_of(patterns,
                               [&](const std::string& p) { return glob_matches(p, label); });
}

bool origin_fits(const Origin& entry, const Origin& page) {
    // A local entry fits only local pages and a remote entry only remote ones; URL globs are
    // compared only when both are remote.
    if (entry.local || page.local) return entry.local == page.local;
    return glob_matches(entry.url, page.url);
}

// An entry with both pattern lists empty never fits any caller.
bool entry_fits(const GrantEntry& entry, const Caller& caller) {
    return origin_fits(entry.origin, caller.origin) &&
           (any_matches(entry.webview_patterns, caller.webview_label) ||
            any_matches(entry.window_patterns, caller.window_label));
}

}  // namespace

CommandAuthority::CommandAuthority(PluginManifests manifests, GrantTable grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

Verdict CommandAuthority::check(std::string_view full_name, const Caller& caller) const {
    // The fast path: an application command from a local page, with no app ACL, reaches the
    // handler without consulting the grant table, so even the deny list is skipped.
    if (!full_name.starts_with(kPluginPrefix) && caller.origin.local && !grants_.app_acl)
        return Verdict::to_handler;
    const std::string name(full_name);
    // A denied name is refused by name alone, whatever its entries' origins or labels say.
    if (grants_.denied_commands.contains(name)) return Verdict::refused;
    // The channel fetch needs no grant but still comes after the deny check, so denying it by name
    // refuses it.
    if (full_name == kChannelFetchCommand) return Verdict::plugin_command;
    const auto granted = grants_.allowed_commands.find(name);
    if (granted == grants_.allowed_commands.end()) return Verdict::refused;
    const bool fits = std::ranges::any_of(
        granted->second, [&](const GrantEntry& entry) { return entry_fits(entry, caller); });
    if (!fits) return Verdict::refused;
    return full_name.starts_with(kPluginPrefix) ? Verdict::plugin_command : Verdict::to_handler;
}

std::string not_allowed_text(std::string_view full_name) {
    return "Command " + std::string(full_name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view full_name) {
    std::string_view name = full_name;
    // "plugin:foo|bar" becomes "bar"; a prefixed name with no '|' is reported whole.
    if (name.starts_with(kPluginPrefix)) {
        if (const auto bar = name.find('|'); bar != std::string_view::npos)
            name = name.substr(bar + 1);
    }
    return "Command " + std::string(name) + " not found";
}

}  // namespace lintova::shell
