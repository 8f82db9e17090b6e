#include "platform/shell/asset_server.h"

#include <algorithm>
#include <vector>

#include "platform/shell/brotli.h"

namespace lintova::shell {
namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> directives_of(std::string_view policy) {
    std::vector<std::string> directives;
    for (std::size_t start = 0; start <= policy.size();) {
        const auto end = std::min(policy.find(';', start), policy.size());
        if (const auto directive = trim(policy.substr(start, end - start)); !directive.empty())
            directives.emplace_back(directive);
        start = end + 1;
    }
    return directives;
}

void add_sources(std::vector<std::string>& directives, std::string_view name,
                 const std::vector<std::string>& sources) {
    if (sources.empty()) return;
    const std::string prefix = std::string(name) + " ";
    auto found = std::ranges::find_if(
        directives, [&](const std::string& d) { return d == name || d.starts_with(prefix); });
    if (found == directives.end()) found = directives.insert(directives.end(), std::string(name));
    for (const auto& source : sources) *found += " " + source;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string policy_for(const AppContext& context, const EmbeddedAsset& asset,
                       std::string_view style_nonce) {
    auto directives = directives_of(context.config.content_security_policy);
    std::vector<std::string> scripts = context.assets.global_script_hashes;
    scripts.insert(scripts.end(), asset.script_hashes.begin(), asset.script_hashes.end());
    add_sources(directives, "script-src", scripts);
    add_sources(directives, "style-src", {"'nonce-" + std::string(style_nonce) + "'"});
    std::string policy;
    for (const auto& directive : directives) policy += (policy.empty() ? "" : "; ") + directive;
    return policy;
}

std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view path,
                                       std::string_view style_nonce) {
    const auto& files = context.assets.files;
    const auto found = std::ranges::find(files, path, &EmbeddedAsset::path);
    if (found == files.end()) return std::nullopt;
    auto body = brotli_decompress(found->compressed);
    if (!body) return std::nullopt;
    if (found->mime_type == "text/html") replace_all(*body, kStyleNoncePlaceholder, style_nonce);
    return ServedAsset{found->mime_type, std::move(*body),
                       policy_for(context, *found, style_nonce)};
}

}  // namespace lintova::shell
