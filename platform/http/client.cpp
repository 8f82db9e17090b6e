#include "platform/http/client.h"

#include <mutex>
#include <optional>

#include "platform/http/curl_errors.h"
#include "platform/http/curl_handles.h"
#include "platform/http/root_store.h"

namespace lintova::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 5;
constexpr long kConnectTimeoutMs = 30'000;
constexpr const char* kUserAgent = "Lintova/0.1.0";

struct Transfer {
    CURL* handle;
    std::chrono::milliseconds answer_timeout;
    std::optional<Clock::time_point> connected_at;
    std::string body;
    bool request_sent = false;  // some hop's request has gone out
    bool headers_done = false;  // the current hop's final header block has fully arrived
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

// Tells a failure before the answer from one while its body arrives: only the first is a
// transport failure. An interim (1xx) response is followed by another one in the same hop.
std::size_t note_header(char* data, std::size_t size, std::size_t count, void* user) {
    const std::string_view line(data, size * count);
    auto& transfer = *static_cast<Transfer*>(user);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        transfer.headers_done = status >= 200;
    }
    return size * count;
}

// Called as each hop's request is about to go out: what an earlier hop (a redirect) answered
// says nothing about this one, which may close without a status line.
int start_hop(void* user, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.request_sent = true;
    transfer.headers_done = false;
    return CURL_PREREQFUNC_OK;
}

// Curl bounds the connect phase only; this bounds the wait once the TLS session is up.
int check_answer_time(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.connected_at) {
        curl_off_t tls_done = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_APPCONNECT_TIME_T, &tls_done);
        if (tls_done > 0) transfer.connected_at = Clock::now();
        return 0;
    }
    return Clock::now() - *transfer.connected_at > transfer.answer_timeout ? 1 : 0;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void trust_only_built_in_roots(CURL* handle) {
    const std::string_view roots = built_in_root_store();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

Outcome perform(const std::string& url, const std::string* json_body, const Options& options) {
    // Curl reads the URL as a C string: with a NUL in it, a shorter URL would go out.
    if (url.find('\0') != std::string::npos) return std::unexpected(Error{ErrorKind::InvalidUrl});
    init_curl_once();
    EasyHandle easy(curl_easy_init());
    if (!easy) return std::unexpected(Error{ErrorKind::Other});
    CURL* handle = easy.get();
    Transfer transfer{handle, options.answer_timeout, std::nullopt, {}};

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    trust_only_built_in_roots(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, note_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, start_hop);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_answer_time);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    HeaderList headers;
    if (json_body != nullptr) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        if (!headers) return std::unexpected(Error{ErrorKind::Other});
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(json_body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json_body->data());
    }

    const CURLcode code = curl_easy_perform(handle);
    const bool awaiting_head = transfer.request_sent && !transfer.headers_done;
    // Curl takes a connection closed in good order inside the head for a reply without a
    // body: only a head that ended is an answer.
    if (code == CURLE_OK && awaiting_head) return std::unexpected(Error{ErrorKind::Io});
    const ErrorKind kind = kind_of(code, awaiting_head);
    const bool body_cut = code != CURLE_OK && kind == ErrorKind::Io && transfer.headers_done;
    if (code != CURLE_OK && !body_cut) return std::unexpected(Error{kind});
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) return std::unexpected(Error{ErrorKind::Status, status});
    return Reply{status, std::move(transfer.body), !body_cut};
}

}  // namespace

Outcome get(const std::string& url, const Options& options) {
    return perform(url, nullptr, options);
}

Outcome post_json(const std::string& url, const std::string& body, const Options& options) {
    return perform(url, &body, options);
}

}  // namespace lintova::http
