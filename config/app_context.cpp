/*
 * Assembles the shell's application context. Configuration, package details and window icon come
 * from the generated data, and a command authority is built from the core plugin manifests and
 * their resolved grant. The embedded assets and the page API script are added alongside.
 */
#include "config/app_context.h"

#include <stdexcept>

#include "config/generated.h"
#include "config/permissions.h"
#include "config/semantic_version.h"
#include "platform/shell/page_api.h"

namespace lintova::config {
shell::AppContext generate_app_context(shell::EmbeddedAssets assets) {
    shell::AppConfig configuration = generated::configuration();

    const generated::PackageSource source = generated::package_source();
    // The generator has already refused a version that does not parse.
    const auto version = parse_semantic_version(source.version);
    // Reaching this throws std::logic_error out of generate_app_context instead of returning a
    // context.
    if (!version) throw std::logic_error("package version is not a semantic version");
    shell::PackageInfo package{source.name, *version, source.authors, source.description,
                               source.package_name};

    auto manifests = core_plugin_manifests();
    // Grants are resolved against the same manifests before both are moved into the authority.
    auto grants = resolve_grants(manifests, configured_grant());
    shell::CommandAuthority authority(std::move(manifests), std::move(grants));

    return shell::AppContext{
        .config = std::move(configuration),
        .package = std::move(package),
        .default_window_icon = generated::default_window_icon(),
        .authority = std::move(authority),
        .assets = std::move(assets),
        .page_api_script = std::string(shell::page_api_script()),
    };
}

}  // namespace lintova::config
