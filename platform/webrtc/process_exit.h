#pragma once

namespace lintova::webrtc {

// webrtcbin lets its threads end on their own after a connection closes, so one of them may still
// be releasing its DTLS state while the process exits. OpenSSL's exit-time cleanup would free
// that state under it, corrupting the heap: the operating system reclaims it instead. Call first
// thing in main, before anything uses OpenSSL, or OpenSSL's own default stays in place.
void leave_openssl_state_to_process_exit();

}  // namespace lintova::webrtc
