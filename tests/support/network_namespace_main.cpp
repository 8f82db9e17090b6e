#include <gtest/gtest.h>

#include "platform/webrtc/process_exit.h"
#include "tests/support/network_namespace.h"

// The entry of every test binary that opens WebRTC connections: each run, discovery included,
// gets a network namespace of its own before any thread exists.
int main(int argc, char** argv) {
    lintova::webrtc::leave_openssl_state_to_process_exit();
    lintova::test::enter_private_network_namespace();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
