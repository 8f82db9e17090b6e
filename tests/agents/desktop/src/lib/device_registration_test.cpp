/*
 * Checks that a DeviceRegistration keeps its name and platform strings exactly as given, empty or
 * space-padded, and takes its public key text from public_key_base64 of the key.
 */
#include "agents/desktop/src/lib/device_registration.h"

#include <gtest/gtest.h>

namespace lintova {
namespace {

TEST(DeviceRegistration, CarriesTheStringsUnchangedAndThePublicKeyText) {
    SigningKey key = generate_signing_key();
    DeviceRegistration blank(key, "", "windows");
    EXPECT_EQ(blank.name, "");
    EXPECT_EQ(blank.platform, "windows");
    EXPECT_EQ(blank.public_key, public_key_base64(key));

    // Leading and trailing spaces are kept, not trimmed.
    DeviceRegistration spaced(key, "  Customer device ", " x");
    EXPECT_EQ(spaced.name, "  Customer device ");
    EXPECT_EQ(spaced.platform, " x");
}

}  // namespace
}  // namespace lintova
