#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/context.h"

namespace lintova::shell {

struct ServedAsset {
    std::string mime_type;
    std::string body;
    std::string content_security_policy;
};

// The embedded file under this path with the policy it is served with; nothing else.
std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view path);

}  // namespace lintova::shell
