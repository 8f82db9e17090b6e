#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/context.h"

namespace lintova::shell {

// Pages mark their inline style element with this; every serve puts a fresh nonce there.
inline constexpr std::string_view kStyleNoncePlaceholder = "__LINTOVA_STYLE_NONCE__";

struct ServedAsset {
    std::string mime_type;
    std::string body;
    std::string content_security_policy;
};

// The configured policy with the script hashes added to script-src and the nonce to
// style-src.
std::string policy_for(const AppContext& context, const EmbeddedAsset& asset,
                       std::string_view style_nonce);

// The embedded file under this path, decompressed, with the placeholder replaced by the
// nonce, and the policy it is served with; nothing for unknown paths.
std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view path,
                                       std::string_view style_nonce);

}  // namespace lintova::shell
