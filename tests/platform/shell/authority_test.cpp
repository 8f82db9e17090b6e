/*
 * Tests CommandAuthority::check, which maps a command name and a Caller to one of three verdicts:
 * plugin_command, to_handler or refused. The shared authority is built from the core plugin
 * manifests and the configured grant. The table pins which plugin commands that grant allows, and
 * shows that other windows and remote pages are refused them. It also shows that plain names go to
 * the handler only for local callers. A hand-built GrantTable checks remote entries matched by URL
 * pattern, and two helpers are checked for their exact refusal and not-found texts.
 */
#include "platform/shell/authority.h"

#include <gtest/gtest.h>

#include "config/permissions.h"

namespace lintova::shell {
namespace {

const CommandAuthority& authority() {
    // A function-local static, so the manifests and grants are resolved once for all tests, on
    // first use.
    static const CommandAuthority built = [] {
        auto manifests = config::core_plugin_manifests();
        auto grants = config::resolve_grants(manifests, config::configured_grant());
        return CommandAuthority(std::move(manifests), std::move(grants));
    }();
    return built;
}

// kOtherWindow differs from kMain only in its two labels, and kRemote only in its origin.
const Caller kMain{{.local = true, .url = "lintova://localhost/index.html"}, "main", "main"};
const Caller kOtherWindow{
    {.local = true, .url = "lintova://localhost/index.html"}, "other", "other"};
const Caller kRemote{{.local = false, .url = "https://example.com/"}, "main", "main"};

struct Case {
    const char* name;
    // Held by reference, so every row must refer to an object that outlives the array; the
    // namespace-level callers do.
    const Caller& caller;
    Verdict verdict;
};

TEST(CommandAuthority, DecidesAsTheGrantTableSays) {
    // Rows in summary: the main window gets the granted plugin commands and the channel fetch. Any
    // other plugin command is refused, as is any plugin command from another window or a remote
    // page. Plain names go to the handler whether or not they exist, except from a remote page.
    const Case cases[] = {
        {"plugin:window|title", kMain, Verdict::plugin_command},
        {"plugin:app|shell_version", kMain, Verdict::plugin_command},
        {"plugin:window|set_title", kMain, Verdict::refused},
        {"plugin:app|app_hide", kMain, Verdict::refused},
        {"plugin:webview|create_webview_window", kMain, Verdict::refused},
        {"plugin:clipboard|read_text", kMain, Verdict::refused},
        {"plugin:window|title", kOtherWindow, Verdict::refused},
        {"plugin:window|title", kRemote, Verdict::refused},
        {"plugin:__LINTOVA_CHANNEL__|fetch", kMain, Verdict::plugin_command},
        {"start_session", kMain, Verdict::to_handler},
        {"start_session", kOtherWindow, Verdict::to_handler},
        {"no_such_command", kMain, Verdict::to_handler},
        {"start_session", kRemote, Verdict::refused},
    };
    for (const Case& c : cases) {
        // On failure, the name, window label and URL are printed to identify the row.
        EXPECT_EQ(authority().check(c.name, c.caller), c.verdict)
            << c.name << " from " << c.caller.window_label << " " << c.caller.origin.url;
    }
}

TEST(CommandAuthority, RefusalAndNotFoundTexts) {
    EXPECT_EQ(not_allowed_text("plugin:window|set_title"),
              "Command plugin:window|set_title not allowed by ACL");
    // For a plugin command only the part after '|' is reported, so "plugin:window|title" becomes
    // "title"; plain names appear whole.
    EXPECT_EQ(not_found_text("plugin:window|title"), "Command title not found");
    EXPECT_EQ(not_found_text("start_sessions"), "Command start_sessions not found");
}

TEST(CommandAuthority, RemoteEntriesMatchTheirUrlPattern) {
    GrantTable grants;
    // A single entry for the command, naming "main" and a non-local origin whose URL pattern ends
    // in '*'.
    grants.allowed_commands["plugin:window|title"] = {
        {std::nullopt, {"main"}, {}, {.local = false, .url = "https://support.example/*"}}};
    const CommandAuthority remote_grant({}, std::move(grants));
    // A page under the pattern passes, kRemote's URL does not match it, and kMain is refused
    // because its origin is local while the entry is not.
    EXPECT_EQ(remote_grant.check("plugin:window|title",
                                 {{false, "https://support.example/page"}, "main", "main"}),
              Verdict::plugin_command);
    EXPECT_EQ(remote_grant.check("plugin:window|title", kRemote), Verdict::refused);
    EXPECT_EQ(remote_grant.check("plugin:window|title", kMain), Verdict::refused);
}

}  // namespace
}  // namespace lintova::shell
