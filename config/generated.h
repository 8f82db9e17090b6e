#pragma once

#include <string>

#include "platform/shell/context.h"

// Defined by the code that the context generator writes at build time from the
// configuration source and the page files.
namespace lintova::generated {

struct PackageSource {
    std::string name;
    std::string version;  // semantic version text
    std::string authors;
    std::string description;
    std::string package_name;
};

shell::AppConfig configuration();
PackageSource package_source();
shell::RgbaIcon default_window_icon();
shell::EmbeddedAssets embedded_assets();

}  // namespace lintova::generated
