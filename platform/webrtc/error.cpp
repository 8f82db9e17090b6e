/*
 * Turns a stack error into text by putting a fixed phrase for its kind in front of the stack's own
 * detail.
 */
#include "platform/webrtc/error.h"

#include <string_view>

namespace lintova::webrtc {
namespace {

std::string_view kind_text(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::invalid_configuration:
            return "invalid configuration";
        case ErrorKind::invalid_state:
            return "invalid state";
        case ErrorKind::not_implemented:
            return "not implemented";
        case ErrorKind::protocol_error:
            return "protocol error";
        case ErrorKind::transport_error:
            return "transport error";
        case ErrorKind::internal_error:
            return "internal error";
        case ErrorKind::missing_required_line:
            return "missing required line";
        case ErrorKind::unsupported_value:
            return "unsupported value";
        case ErrorKind::failed_to_parse_sdp:
            return "failed to parse SDP";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // ErrorKind, which then reads as an internal error.
    return "internal error";
}

}  // namespace

// For example, kind invalid_state with detail "offer pending" gives "invalid state: offer
// pending".
std::string Error::text() const { return std::string(kind_text(kind)) + ": " + detail; }

}  // namespace lintova::webrtc
