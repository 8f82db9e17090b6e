#pragma once

#include <string>

#include "agents/desktop/src/lib/signing_key.h"

namespace lintova {

// What the device tells the support service about itself when it registers.
struct DeviceRegistration {
    // `name` and `platform` are kept exactly as given; choosing a fallback name is the caller's.
    DeviceRegistration(const SigningKey& key, std::string name, std::string platform)
        : name(std::move(name)),
          platform(std::move(platform)),
          public_key(public_key_base64(key)) {}

    std::string name;
    std::string platform;
    std::string public_key;
};

}  // namespace lintova
