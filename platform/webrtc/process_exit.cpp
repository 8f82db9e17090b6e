#include "platform/webrtc/process_exit.h"

#include <openssl/crypto.h>

namespace lintova::webrtc {

void leave_openssl_state_to_process_exit() {
    // Only the first initialisation decides; a failure leaves the exit-time cleanup as it was.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace lintova::webrtc
