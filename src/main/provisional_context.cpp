#include "src/main/provisional_context.h"

namespace lintova {
namespace embedded {
std::vector<shell::EmbeddedAsset> ui_assets();
}

shell::AppContext provisional_app_context() {
    return {
        .window = {.label = "main",
                   .url = "index.html",
                   .title = "Lintova by Kestrin",
                   .width = 520.0,
                   .height = 620.0,
                   .resizable = false},
        .content_security_policy =
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'",
        .assets = embedded::ui_assets(),
    };
}

}  // namespace lintova
