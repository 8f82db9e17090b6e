/*
 * Two ids of one device and its signing key; the whole is move-only, because SigningKey cannot be
 * copied.
 */
#pragma once

#include <string>

#include "agents/desktop/src/lib/signing_key.h"

namespace lintova {

struct ManagedIdentity {
    std::string device_id;
    std::string remote_id;
    SigningKey signing_key;
};

}  // namespace lintova
