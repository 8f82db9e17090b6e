#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace lintova::http {

// Why a request gave no reply to use. `Status` means the server answered with 400 or more;
// every other kind is a transport failure.
enum class ErrorKind {
    Status,
    InvalidUrl,
    Unreachable,
    Tls,
    Io,
    TooManyRedirects,
    TimedOut,
    Other,
};

struct Error {
    ErrorKind kind;
    long status = 0;  // only for ErrorKind::Status

    bool is_status(long wanted) const { return kind == ErrorKind::Status && status == wanted; }
};

// A reply with a status below 400, after any redirects. `body_complete` is false when the
// connection failed while the body arrived: the reply stands, but its body cannot be read.
struct Reply {
    long status;
    std::string body;
    bool body_complete = true;
};

using Outcome = std::expected<Reply, Error>;

struct Options {
    // How long to wait for the answer once connected. The requests run on the window's
    // thread, so a service that accepts and then stalls must not freeze it for ever.
    std::chrono::milliseconds answer_timeout{60'000};
};

// Each request uses a client of its own: no connection, TLS session or cookie is reused.
// Only https URLs are followed, up to 5 redirects, with a 30 s connect time-out, and the
// server is checked against the root store built into the program.
Outcome get(const std::string& url, const Options& options = {});
Outcome post_json(const std::string& url, const std::string& body, const Options& options = {});

}  // namespace lintova::http
