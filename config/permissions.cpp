/*
 * Builds the core plugin permission manifests from fixed command tables and resolves the one
 * configured grant into a table of allowed and denied commands. core_plugin_manifests makes a
 * manifest keyed "core:<plugin>" for each kPlugins entry. In it, every command gets an allow- and
 * a deny- permission, and every granted command also joins that manifest's default set. A root
 * "core" manifest has a default set listing each plugin's default set. resolve_grants starts from
 * "core:default" and walks those sets down to single permissions, filing each command under
 * "plugin:<plugin>|<command>".
 */
#include "config/permissions.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string_view>

namespace lintova::config {
namespace {

// One plugin's commands, split by whether they join its default set.
struct PluginCommands {
    std::string_view plugin;
    std::span<const std::string_view> granted;  // the default set, in its order
    // Commands that get allow- and deny- permissions but stay out of the default set.
    std::span<const std::string_view> others;
};

// Command names as stored in permissions; plugin_manifest derives the permission identifiers from
// them.
constexpr std::string_view kAppGranted[] = {"version",         "name",
                                            "shell_version",   "identifier",
                                            "bundle_type",     "register_listener",
                                            "remove_listener", "supports_multiple_windows"};
// Left out of the default set; the configured grant reaches only default sets, so it never allows
// these.
constexpr std::string_view kAppOthers[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility"};
constexpr std::string_view kEventGranted[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::string_view kImageGranted[] = {"new", "from_bytes", "from_path", "rgba", "size"};
// Names repeated across plugins, such as set_icon here, in the tray list and among the window
// others, stay apart because the table key includes the plugin.
constexpr std::string_view kMenuGranted[] = {"new",
                                             "append",
                                             "prepend",
                                             "insert",
                                             "remove",
                                             "remove_at",
                                             "items",
                                             "get",
                                             "popup",
                                             "create_default",
                                             "set_as_app_menu",
                                             "set_as_window_menu",
                                             "text",
                                             "set_text",
                                             "is_enabled",
                                             "set_enabled",
                                             "set_accelerator",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_as_help_menu_for_nsapp",
                                             "is_checked",
                                             "set_checked",
                                             "set_icon"};
constexpr std::string_view kPathGranted[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute"};
constexpr std::string_view kResourcesGranted[] = {"close"};
constexpr std::string_view kTrayGranted[] = {"new",
                                             "get_by_id",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_menu",
                                             "set_tooltip",
                                             "set_title",
                                             "set_visible",
                                             "set_temp_dir_path",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_show_menu_on_left_click"};
constexpr std::string_view kWebviewGranted[] = {"get_all_webviews", "webview_position",
                                                "webview_size", "internal_toggle_devtools"};
constexpr std::string_view kWebviewOthers[] = {"clear_all_browsing_data",
                                               "create_webview",
                                               "create_webview_window",
                                               "print",
                                               "reparent",
                                               "set_webview_auto_resize",
                                               "set_webview_background_color",
                                               "set_webview_focus",
                                               "set_webview_position",
                                               "set_webview_size",
                                               "set_webview_zoom",
                                               "webview_close",
                                               "webview_hide",
                                               "webview_show"};
constexpr std::string_view kWindowGranted[] = {"get_all_windows",    "scale_factor",
                                               "inner_position",     "outer_position",
                                               "inner_size",         "outer_size",
                                               "is_fullscreen",      "is_minimized",
                                               "is_maximized",       "is_focused",
                                               "is_decorated",       "is_resizable",
                                               "is_maximizable",     "is_minimizable",
                                               "is_closable",        "is_visible",
                                               "is_enabled",         "title",
                                               "current_monitor",    "primary_monitor",
                                               "monitor_from_point", "available_monitors",
                                               "cursor_position",    "theme",
                                               "is_always_on_top",   "activity_name",
                                               "scene_identifier",   "internal_toggle_maximize"};
constexpr std::string_view kWindowOthers[] = {"center",
                                              "close",
                                              "create",
                                              "destroy",
                                              "hide",
                                              "maximize",
                                              "minimize",
                                              "request_user_attention",
                                              "set_always_on_bottom",
                                              "set_always_on_top",
                                              "set_background_color",
                                              "set_badge_count",
                                              "set_badge_label",
                                              "set_closable",
                                              "set_content_protected",
                                              "set_cursor_grab",
                                              "set_cursor_icon",
                                              "set_cursor_position",
                                              "set_cursor_visible",
                                              "set_decorations",
                                              "set_effects",
                                              "set_enabled",
                                              "set_focus",
                                              "set_focusable",
                                              "set_fullscreen",
                                              "set_icon",
                                              "set_ignore_cursor_events",
                                              "set_max_size",
                                              "set_maximizable",
                                              "set_min_size",
                                              "set_minimizable",
                                              "set_overlay_icon",
                                              "set_position",
                                              "set_progress_bar",
                                              "set_resizable",
                                              "set_shadow",
                                              "set_simple_fullscreen",
                                              "set_size",
                                              "set_size_constraints",
                                              "set_skip_taskbar",
                                              "set_theme",
                                              "set_title",
                                              "set_title_bar_style",
                                              "set_visible_on_all_workspaces",
                                              "show",
                                              "start_dragging",
                                              "start_resize_dragging",
                                              "toggle_maximize",
                                              "unmaximize",
                                              "unminimize"};

// In the order of core's default set.
constexpr PluginCommands kPlugins[] = {
    {"path", kPathGranted, {}},
    {"event", kEventGranted, {}},
    {"window", kWindowGranted, kWindowOthers},
    {"webview", kWebviewGranted, kWebviewOthers},
    {"app", kAppGranted, kAppOthers},
    {"image", kImageGranted, {}},
    {"resources", kResourcesGranted, {}},
    {"menu", kMenuGranted, {}},
    {"tray", kTrayGranted, {}},
};

// Names the root manifest and prefixes every plugin manifest key; resolve strips this prefix by
// its length.
constexpr std::string_view kCore = "core";
// Suffix that marks a member as a reference to another manifest's default set.
constexpr std::string_view kDefault = "default";

// "path" becomes "core:path".
std::string manifest_key(std::string_view plugin) {
    return std::string(kCore) + ":" + std::string(plugin);
}

// "core:path" becomes "core:path:default", and "core" becomes "core:default".
std::string default_set_of(std::string_view key) {
    return std::string(key) + ":" + std::string(kDefault);
}

// "set_always_on_top" is permitted by "allow-set-always-on-top".
std::string permission_suffix(std::string_view command) {
    // Only underscores change; letters and digits are kept as they are.
    std::string suffix(command);
    std::ranges::replace(suffix, '_', '-');
    return suffix;
}

// The permission is stored under the same identifier it carries.
void add_permission(shell::PluginManifest& manifest, const std::string& identifier,
                    std::vector<std::string> allowed, std::vector<std::string> denied) {
    shell::Permission permission;
    permission.identifier = identifier;
    permission.allowed_commands = std::move(allowed);
    permission.denied_commands = std::move(denied);
    manifest.permissions.emplace(identifier, std::move(permission));
}

// Each command yields two single-command permissions, and only the granted ones are listed in the
// default set, in table order. For "emit_to", "allow-emit-to" allows it, "deny-emit-to" denies it,
// and the default set gains "allow-emit-to".
shell::PluginManifest plugin_manifest(const PluginCommands& plugin) {
    shell::PluginManifest manifest;
    shell::PermissionSet defaults{std::string(kDefault), "", {}};
    auto add_command = [&](std::string_view command) {
        const std::string suffix = permission_suffix(command);
        add_permission(manifest, "allow-" + suffix, {std::string(command)}, {});
        add_permission(manifest, "deny-" + suffix, {}, {std::string(command)});
    };
    for (const auto command : plugin.granted) {
        add_command(command);
        defaults.members.push_back("allow-" + permission_suffix(command));
    }
    for (const auto command : plugin.others) add_command(command);
    manifest.default_set = std::move(defaults);
    return manifest;
}

// Holds references to the caller's manifests, entry and table, so it must not outlive them;
// resolve_grants uses it only as a temporary.
struct Resolution {
    const shell::PluginManifests& manifests;
    const shell::GrantEntry& entry;
    shell::GrantTable& table;

    void add(std::map<std::string, std::vector<shell::GrantEntry>>& commands,
             std::string_view plugin, const std::vector<std::string>& names) {
        // Each name gets its own copy of the same entry, keyed like "plugin:window|title".
        for (const auto& name : names)
            commands["plugin:" + std::string(plugin) + "|" + name].push_back(entry);
    }

    // member is "<manifest>:default", or a permission or set of the manifest key.
    void resolve(const std::string& key, const std::string& member) {
        // Worked trace: "core:default" opens the root set, whose member "core:path:default" opens
        // the path set, whose member "allow-resolve-directory" reaches a permission that files
        // "plugin:path|resolve_directory" as allowed.
        if (member.ends_with(":" + std::string(kDefault))) {
            // "core:window:default" has 19 characters; dropping 7 for "default" and 1 for the
            // colon leaves "core:window".
            const std::string target = member.substr(0, member.size() - kDefault.size() - 1);
            const auto& manifest = manifests.at(target);
            // A referenced manifest without a default set stops resolution with std::logic_error.
            if (!manifest.default_set) throw std::logic_error(target + " has no default set");
            // The recursion continues under target, so the key passed in is not used for default
            // references.
            for (const auto& inner : manifest.default_set->members) resolve(target, inner);
            return;
        }
        const auto& manifest = manifests.at(key);
        // Sets are looked up before permissions, so a set shadows a permission of the same name;
        // the manifests built here define no sets.
        if (const auto set = manifest.sets.find(member); set != manifest.sets.end()) {
            for (const auto& inner : set->second.members) resolve(key, inner);
            return;
        }
        const auto& permission = manifest.permissions.at(member);
        // Drops "core:" from the key, so "core:path" gives "path". The key must be a plugin key,
        // and the root "core" manifest holds nothing but its default set.
        const std::string_view plugin = std::string_view(key).substr(kCore.size() + 1);
        add(table.allowed_commands, plugin, permission.allowed_commands);
        // Only deny- permissions carry denied commands, and no default set lists one, so under the
        // configured grant this adds nothing.
        add(table.denied_commands, plugin, permission.denied_commands);
    }
};

}  // namespace

// The root default set lists plugin default sets in kPlugins order.
shell::PluginManifests core_plugin_manifests() {
    shell::PluginManifests manifests;
    shell::PermissionSet core_defaults{std::string(kDefault), "", {}};
    for (const auto& plugin : kPlugins) {
        const std::string key = manifest_key(plugin.plugin);
        manifests.emplace(key, plugin_manifest(plugin));
        core_defaults.members.push_back(default_set_of(key));
    }
    shell::PluginManifest core;
    core.default_set = std::move(core_defaults);
    manifests.emplace(std::string(kCore), std::move(core));
    return manifests;
}

// Window pattern "main" receives "core:default", that is, every plugin's default set.
Grant configured_grant() { return {"main", default_set_of(kCore)}; }

shell::GrantTable resolve_grants(const shell::PluginManifests& manifests, const Grant& grant) {
    shell::GrantTable table;
    // Every table entry is a copy of this one, so all granted commands share the same window
    // pattern and local origin.
    const shell::GrantEntry entry{.scope_id = std::nullopt,
                                  .window_patterns = {grant.window_pattern},
                                  .webview_patterns = {},
                                  .origin = {.local = true, .url = {}}};
    // Resolution starts at the root manifest key; a default reference takes its target from the
    // member instead.
    Resolution{manifests, entry, table}.resolve(std::string(kCore), grant.permission);
    table.app_acl = false;
    return table;
}

}  // namespace lintova::config
