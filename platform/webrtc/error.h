#pragma once

#include <string>

namespace lintova::webrtc {

enum class ErrorKind {
    invalid_configuration,
    invalid_state,
    not_implemented,
    protocol_error,
    transport_error,
    internal_error,
    missing_required_line,
    unsupported_value,
    failed_to_parse_sdp,
};

// A failure of the stack: its kind and the stack's own detail.
struct Error {
    ErrorKind kind;
    std::string detail;

    // "kind: detail", the form in which the stack's failures travel on.
    std::string text() const;
};

}  // namespace lintova::webrtc
