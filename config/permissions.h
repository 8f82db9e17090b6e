#pragma once

#include <string>

#include "platform/shell/authority.h"

namespace lintova::config {

// The fixed permission manifests of the shell's core plugins, keyed "core" and
// "core:<plugin>".
shell::PluginManifests core_plugin_manifests();

// One grant of the configuration: a permission (or set) for the windows a glob matches.
struct Grant {
    std::string window_pattern;
    std::string permission;
};

// The window main receives core:default.
Grant configured_grant();

// Resolves the grant through the manifests' sets into the table the authority checks.
shell::GrantTable resolve_grants(const shell::PluginManifests& manifests, const Grant& grant);

}  // namespace lintova::config
