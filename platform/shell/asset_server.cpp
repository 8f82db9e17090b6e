/*
 * Finds the asset whose path equals the request path exactly, case and leading slash included, and
 * returns its MIME type and content with the context's policy; any other path gives nothing.
 */
#include "platform/shell/asset_server.h"

#include <algorithm>

namespace lintova::shell {

std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view path) {
    const auto found = std::ranges::find(context.assets, path, &EmbeddedAsset::path);
    if (found == context.assets.end()) return std::nullopt;
    return ServedAsset{found->mime_type, found->content, context.content_security_policy};
}

}  // namespace lintova::shell
