#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/authority.h"

namespace lintova::shell {

// The one window the shell opens.
struct WindowConfig {
    std::string label;
    std::string url;  // page path under the application's origin, e.g. "index.html"
    std::string title;
    double width = 800.0;  // logical pixels
    double height = 600.0;
    bool resizable = true;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig window;
    std::string content_security_policy;
    std::optional<std::string> development_content_security_policy;
    bool global_page_api = false;  // inject the bridge object into the page
    std::string frontend_folder;
    std::vector<std::string> bundle_icons;
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Rows top to bottom, four bytes per pixel: red, green, blue, alpha.
struct RgbaIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// A page file served under the application's own origin, stored Brotli-compressed.
struct EmbeddedAsset {
    std::string path;  // "/index.html"
    std::string mime_type;
    std::string compressed;
    std::vector<std::string> script_hashes;  // CSP source expressions for this file
};

struct EmbeddedAssets {
    std::vector<EmbeddedAsset> files;
    std::vector<std::string> global_script_hashes;  // apply to every served file
};

// Everything the shell needs at start-up; nothing of it is read from disk at run time.
struct AppContext {
    AppConfig config;
    PackageInfo package;
    RgbaIcon default_window_icon;
    CommandAuthority authority;
    EmbeddedAssets assets;
    std::string page_api_script;
};

}  // namespace lintova::shell
