/*
 * Translates GStreamer's GError values and finished promise replies into the layer's Error.
 * webrtcbin's own codes map to specific kinds, and errors from any other domain become internal
 * errors. check_promise_reply first looks at the promise's result, then at the reply's optional
 * error field, and frees the GError it pulls out.
 */
#include "platform/webrtc/gst_errors.h"

#include <gst/webrtc/webrtc.h>

namespace lintova::webrtc::detail {
namespace {

// GStreamer 1.22 declares gst_webrtc_error_quark() outside its extern "C" block, so C++ cannot
// link against it; the domain is found by its registered name instead.
bool is_webrtc_error(const GError* error) {
    // g_quark_try_string returns zero while no quark has that name, and then no error can belong
    // to webrtcbin's domain.
    return error->domain == g_quark_try_string("gst-webrtc-error-quark");
}

ErrorKind kind_of(const GError* error) {
    if (!is_webrtc_error(error)) return ErrorKind::internal_error;
    // Codes not listed here, like errors from other domains, fall through to an internal error.
    switch (static_cast<GstWebRTCError>(error->code)) {
        case GST_WEBRTC_ERROR_INVALID_STATE:
        case GST_WEBRTC_ERROR_INVALID_MODIFICATION:
            return ErrorKind::invalid_state;
        case GST_WEBRTC_ERROR_TYPE_ERROR:
            return ErrorKind::invalid_configuration;
        case GST_WEBRTC_ERROR_SDP_SYNTAX_ERROR:
        case GST_WEBRTC_ERROR_FINGERPRINT_FAILURE:
            return ErrorKind::protocol_error;
        case GST_WEBRTC_ERROR_DTLS_FAILURE:
        case GST_WEBRTC_ERROR_SCTP_FAILURE:
        case GST_WEBRTC_ERROR_DATA_CHANNEL_FAILURE:
            return ErrorKind::transport_error;
        case GST_WEBRTC_ERROR_HARDWARE_ENCODER_NOT_AVAILABLE:
        case GST_WEBRTC_ERROR_ENCODER_ERROR:
            return ErrorKind::not_implemented;
        default:
            return ErrorKind::internal_error;
    }
}

}  // namespace

// The message is copied into the detail string; the GError stays owned by the caller.
Error error_from_gerror(const GError* error) { return {kind_of(error), error->message}; }

std::expected<void, Error> check_promise_reply(GstPromiseResult result, const GstStructure* reply) {
    // Any result other than REPLIED, such as interrupted or expired, fails before the reply is
    // read.
    if (result != GST_PROMISE_RESULT_REPLIED)
        return std::unexpected(Error{ErrorKind::internal_error, "the operation was interrupted"});
    GError* error = nullptr;
    if (reply && gst_structure_has_field(reply, "error")) {
        // gst_structure_get hands out a copy of the boxed GError, which is freed just below once
        // it has been translated.
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        Error translated = error ? error_from_gerror(error)
                                 : Error{ErrorKind::internal_error, "unreadable error reply"};
        if (error) g_error_free(error);
        return std::unexpected(std::move(translated));
    }
    // A missing reply, or one without an error field, counts as success.
    return {};
}

}  // namespace lintova::webrtc::detail
