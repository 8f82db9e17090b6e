/*
 * Checks the built-in plugin permission manifests and the grant table resolved from them with the
 * configured grant. Two cached accessors build the manifests and the resolved table once, and
 * every test reads those same instances, so test order does not matter. The tests pin per-plugin
 * counts, the allow-/deny- naming rule that ties each permission to one command, and the resolved
 * table's shape: one local entry per command, limited to the main window.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace lintova::config {
namespace {

// The function-local static is built once, on the first call, and is then shared by every test in
// this binary.
const shell::PluginManifests& manifests() {
    static const auto built = core_plugin_manifests();
    return built;
}

// Calls manifests() first, so the manifests exist before resolution. The table is resolved once
// and then reused.
const shell::GrantTable& grants() {
    static const auto resolved = resolve_grants(manifests(), configured_grant());
    return resolved;
}

// Expected sizes for one manifest; the field order matches the brace lists in the table below.
struct ManifestCounts {
    std::size_t commands;
    std::size_t permissions;
    std::size_t default_members;
    std::size_t granted;
};

TEST(PermissionManifests, HoldThePluginsAsCounted) {
    // Each plugin has twice as many permissions as commands, one allow and one deny entry per
    // command; for example, core:app has 15 commands and 30 permissions. The core entry has no
    // permissions of its own, and its nine default members name the other plugins' default sets.
    const std::map<std::string, ManifestCounts> expected = {
        {"core", {0, 0, 9, 0}},           {"core:app", {15, 30, 8, 8}},
        {"core:event", {4, 8, 4, 4}},     {"core:image", {5, 10, 5, 5}},
        {"core:menu", {22, 44, 22, 22}},  {"core:path", {8, 16, 8, 8}},
        {"core:resources", {1, 2, 1, 1}}, {"core:tray", {12, 24, 12, 12}},
        {"core:webview", {18, 36, 4, 4}}, {"core:window", {78, 156, 28, 28}},
    };
    ASSERT_EQ(manifests().size(), expected.size());
    std::size_t permissions = 0;
    std::size_t members = 0;
    for (const auto& [key, counts] : expected) {
        SCOPED_TRACE(key);
        const auto& manifest = manifests().at(key);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_EQ(manifest.default_set->members.size(), counts.default_members);
        EXPECT_EQ(manifest.permissions.size(), counts.permissions);
        EXPECT_TRUE(manifest.sets.empty());
        EXPECT_FALSE(manifest.global_scope_schema.has_value());
        // key.substr(5) drops the leading "core:", so core:window gives the prefix
        // "plugin:window|". The key != "core" test must come first, because substr(5) on the
        // four-character "core" would throw std::out_of_range.
        const auto granted = std::ranges::count_if(grants().allowed_commands, [&](const auto& g) {
            return key != "core" && g.first.starts_with("plugin:" + key.substr(5) + "|");
        });
        EXPECT_EQ(static_cast<std::size_t>(granted), counts.granted);
        permissions += manifest.permissions.size();
        members += manifest.default_set->members.size();
    }
    // These are sums over all ten manifests: 0+30+8+10+44+16+2+24+36+156 = 326 permissions, and
    // 9+8+4+5+22+8+1+12+4+28 = 101 default members.
    EXPECT_EQ(permissions, 326u);
    EXPECT_EQ(members, 101u);
}

TEST(PermissionManifests, FollowTheNamingRule) {
    for (const auto& [key, manifest] : manifests()) {
        for (const auto& [identifier, permission] : manifest.permissions) {
            SCOPED_TRACE(identifier);
            EXPECT_EQ(identifier, permission.identifier);
            // The prefix decides which list must hold the single command and which list must be
            // empty.
            const bool allow = identifier.starts_with("allow-");
            const auto& commands = allow ? permission.allowed_commands : permission.denied_commands;
            const auto& empty = allow ? permission.denied_commands : permission.allowed_commands;
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_TRUE(empty.empty());
            std::string suffix = commands.front();
            // Underscores in the command become hyphens in the identifier; for example,
            // set_always_on_top gives allow-set-always-on-top, which the last check of this test
            // pins down.
            std::ranges::replace(suffix, '_', '-');
            EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + suffix);
            EXPECT_FALSE(permission.description || permission.platforms || permission.version);
        }
        // The core default set names other sets rather than its own permissions, so the member
        // checks below skip it.
        if (key == "core") continue;
        for (const auto& member : manifest.default_set->members) {
            EXPECT_TRUE(member.starts_with("allow-")) << member;
            EXPECT_TRUE(manifest.permissions.contains(member)) << member;
        }
    }
    // Order matters here: a vector is compared, unlike the grant table, which is keyed and ordered
    // by name.
    EXPECT_EQ(manifests().at("core").default_set->members,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(
        manifests().at("core:window").permissions.at("allow-set-always-on-top").allowed_commands,
        std::vector<std::string>{"set_always_on_top"});
}

TEST(GrantTable, ResolvesCoreDefaultForMainOnly) {
    const auto& table = grants();
    // 92 is the sum of the non-core default set sizes: 8+4+5+22+8+1+12+4+28.
    EXPECT_EQ(table.allowed_commands.size(), 92u);
    for (const auto& [name, entries] : table.allowed_commands) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries.front().scope_id.has_value());
        // Every entry is limited to the window pattern main, has no webview patterns, and comes
        // from a local origin.
        EXPECT_EQ(entries.front().window_patterns, std::vector<std::string>{"main"});
        EXPECT_TRUE(entries.front().webview_patterns.empty());
        EXPECT_TRUE(entries.front().origin.local);
    }
    EXPECT_TRUE(table.denied_commands.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.global_scopes.empty());
    EXPECT_FALSE(table.app_acl);
    // Byte order of the full names, not the order of the default sets.
    EXPECT_EQ(table.allowed_commands.begin()->first, "plugin:app|bundle_type");
    EXPECT_EQ(table.allowed_commands.rbegin()->first, "plugin:window|title");
    for (const char* name : {"plugin:app|shell_version", "plugin:menu|set_as_help_menu_for_nsapp",
                             "plugin:resources|close", "plugin:webview|internal_toggle_devtools"})
        EXPECT_TRUE(table.allowed_commands.contains(name)) << name;
    // Nothing the configured grant resolves to allows set_title, so the table has no entry for it.
    EXPECT_FALSE(table.allowed_commands.contains("plugin:window|set_title"));
}

}  // namespace
}  // namespace lintova::config
