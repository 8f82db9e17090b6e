/*
 * Checks that the app context built from the embedded assets carries the expected configuration,
 * package data, window icon, asset list and command grants. It also checks that the semantic
 * version parser accepts only plain dotted triples of numbers.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include "config/generated.h"
#include "config/semantic_version.h"

namespace lintova::config {
namespace {

TEST(AppContext, CarriesTheConfiguredValues) {
    // The context is built from compiled-in assets, so every expected value here must change
    // together with the embedded configuration.
    const auto context = generate_app_context(generated::embedded_assets());
    const auto& config = context.config;
    EXPECT_EQ(config.product_name, "Lintova");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.window.label, "main");
    EXPECT_EQ(config.window.url, "index.html");
    EXPECT_EQ(config.window.title, "Lintova by Kestrin");
    EXPECT_EQ(config.window.width, 520.0);
    EXPECT_EQ(config.window.height, 620.0);
    EXPECT_FALSE(config.window.resizable);
    EXPECT_EQ(config.content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'");
    EXPECT_FALSE(config.development_content_security_policy.has_value());
    EXPECT_TRUE(config.global_page_api);
    EXPECT_EQ(config.frontend_folder, "../ui");
    EXPECT_EQ(config.bundle_icons, std::vector<std::string>{"icons/icon.png"});

    EXPECT_EQ(context.package.name, "Lintova");
    EXPECT_EQ(context.package.version, (shell::SemanticVersion{0, 1, 0}));
    EXPECT_EQ(context.package.authors, "Kestrin");
    EXPECT_EQ(context.package.description, "Kestrin customer-initiated remote support client");
    EXPECT_EQ(context.package.package_name, "lintova");

    EXPECT_EQ(context.default_window_icon.width, 16);
    EXPECT_EQ(context.default_window_icon.height, 16);
    // 1024 bytes is 16 × 16 pixels at four bytes each, so the icon is held as unpacked RGBA.
    EXPECT_EQ(context.default_window_icon.rgba.size(), 1024u);

    std::vector<std::string> paths;
    for (const auto& file : context.assets.files) paths.push_back(file.path);
    // Paths are collected in the order context.assets.files holds them, so a change in that order
    // fails this check as surely as a missing file.
    EXPECT_EQ(paths, (std::vector<std::string>{"/app.js", "/index.html"}));
    EXPECT_FALSE(context.page_api_script.empty());
    // This is the same 92 that the grant table test counts, resolved from the same configured
    // grant.
    EXPECT_EQ(context.authority.grants().allowed_commands.size(), 92u);
}

TEST(SemanticVersion, ParsesOnlyPlainTriples) {
    EXPECT_EQ(parse_semantic_version("0.1.0"), (shell::SemanticVersion{0, 1, 0}));
    EXPECT_EQ(parse_semantic_version("10.20.30"), (shell::SemanticVersion{10, 20, 30}));
    // Each rejected text breaks one rule: empty, too few or too many parts, a leading zero, a
    // non-digit, an empty part, a sign, or trailing white space.
    for (const char* bad : {"", "0.1", "0.1.0.1", "01.1.0", "0.1.x", "0..1", "-1.0.0", "0.1.0 "})
        EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
}

}  // namespace
}  // namespace lintova::config
