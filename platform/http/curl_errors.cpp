#include "platform/http/curl_errors.h"

namespace lintova::http {

ErrorKind kind_of(CURLcode code, bool awaiting_head) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // Also what curl says of an answer that is not HTTP (an HTTP/0.9 reply).
            return awaiting_head ? ErrorKind::Io : ErrorKind::InvalidUrl;
        case CURLE_URL_MALFORMAT:
            return ErrorKind::InvalidUrl;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return ErrorKind::Unreachable;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return ErrorKind::Tls;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
            return ErrorKind::Io;
        case CURLE_TOO_MANY_REDIRECTS:
            return ErrorKind::TooManyRedirects;
        // Our answer bound is the only callback that aborts a transfer.
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            return ErrorKind::TimedOut;
        default:
            return ErrorKind::Other;
    }
}

}  // namespace lintova::http
