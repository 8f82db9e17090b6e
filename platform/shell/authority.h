#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"

namespace lintova::shell {

struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::string> description;
    std::vector<json::Value> allowed_scopes;
    std::vector<json::Value> denied_scopes;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::uint64_t> version;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;  // "allow-x" of the same manifest, or "<manifest>:default"
};

struct PluginManifest {
    std::optional<PermissionSet> default_set;
    std::optional<json::Value> global_scope_schema;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> sets;
};

using PluginManifests = std::map<std::string, PluginManifest>;

// Local: pages served from the embedded assets. Remote: any other page, by URL pattern.
struct Origin {
    bool local = true;
    std::string url;  // the page's address (for a caller) or a glob (for a grant entry)
};

struct GrantEntry {
    std::optional<std::uint64_t> scope_id;
    std::vector<std::string> window_patterns;  // globs
    std::vector<std::string> webview_patterns;
    Origin origin;
};

struct GrantTable {
    std::map<std::string, std::vector<GrantEntry>> allowed_commands;
    std::map<std::string, std::vector<GrantEntry>> denied_commands;
    std::map<std::uint64_t, json::Value> command_scopes;
    std::map<std::string, json::Value> global_scopes;
    bool app_acl = false;
};

struct Caller {
    Origin origin;
    std::string window_label;
    std::string webview_label;
};

enum class Verdict {
    to_handler,      // one of the application's own commands
    plugin_command,  // a shell plugin command that its grants let through
    refused,
};

// Decides for every page call whether it may run. Built once; only read afterwards.
class CommandAuthority {
  public:
    CommandAuthority() = default;
    CommandAuthority(PluginManifests manifests, GrantTable grants);

    Verdict check(std::string_view full_name, const Caller& caller) const;

    const PluginManifests& manifests() const { return manifests_; }
    const GrantTable& grants() const { return grants_; }

  private:
    PluginManifests manifests_;
    GrantTable grants_;
};

// The shell's own channel-data fetch command, which needs no grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__LINTOVA_CHANNEL__|fetch";

std::string not_allowed_text(std::string_view full_name);
// For a plugin command the name after "|", else the name itself.
std::string not_found_text(std::string_view full_name);

}  // namespace lintova::shell
