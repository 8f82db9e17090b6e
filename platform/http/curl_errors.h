#pragma once

#include <curl/curl.h>

#include "platform/http/client.h"

namespace lintova::http {

// The one place where curl's result codes become our kinds. `awaiting_head` tells that a
// request had gone out and its answer's head had not ended when the transfer failed.
ErrorKind kind_of(CURLcode code, bool awaiting_head);

}  // namespace lintova::http
