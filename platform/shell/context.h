#pragma once

#include <string>
#include <vector>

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

// A page file served under the application's own origin.
struct EmbeddedAsset {
    std::string path;  // "/index.html"
    std::string mime_type;
    std::string content;
};

// Everything the shell needs at start-up; nothing of it is read from disk at run time.
struct AppContext {
    WindowConfig window;
    std::string content_security_policy;
    std::vector<EmbeddedAsset> assets;
};

}  // namespace lintova::shell
