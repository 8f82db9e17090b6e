#include "platform/webrtc/process_exit.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdlib>

namespace lintova::webrtc {
namespace {

constexpr int openssl_stopped_exit_code = 3;

// Registered before OpenSSL starts, so it runs after any exit handler that OpenSSL registers.
void exit_unless_openssl_still_runs() {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1)
        _exit(openssl_stopped_exit_code);
}

TEST(ProcessExitTest, OpenSslStateOutlivesTheExitHandlers) {
    // A fresh process, in which OpenSSL has not started yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(exit_unless_openssl_still_runs);
            leave_openssl_state_to_process_exit();
            OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lintova::webrtc
