#pragma once

#include <gst/gst.h>

#include <expected>

#include "platform/webrtc/error.h"

namespace lintova::webrtc::detail {

// The one place where webrtcbin's error codes become our kinds.
Error error_from_gerror(const GError* error);

// The outcome of a finished promise: its "error" field, or a reply without one counts as success.
std::expected<void, Error> check_promise_reply(GstPromiseResult result, const GstStructure* reply);

}  // namespace lintova::webrtc::detail
