#pragma once

#include <curl/curl.h>

#include "platform/http/client.h"

namespace lintova::http {

// The one place where curl's result codes become our kinds.
ErrorKind kind_of(CURLcode code);

}  // namespace lintova::http
