#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/value.h"

namespace lintova::test {

// One request as the local support service received it.
struct ReceivedRequest {
    std::string method;
    std::string path;                            // with the query, exactly as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // the bytes, unchanged
};

// A way for the service to fail on purpose. It applies to every request whose path contains
// `path_contains` (by default the agent's API) until it is cleared or replaced.
struct ServiceFault {
    std::optional<int> status{};        // answer with this status
    std::optional<std::string> body{};  // answer 200 with this body
    double delay_seconds = 0;           // wait this long before answering
    int redirects = 0;                  // redirect this many times before answering
    bool untrusted = false;             // present a certificate outside the built-in store
    bool cut_body = false;              // close the connection before the body is complete
    bool hang_up = false;               // close the connection without answering, after redirects
    std::string partial_head{};         // with hang_up: send this start of a reply head first
    std::optional<std::string> set_cookie{};  // send this Set-Cookie header with every reply
    std::string path_contains = "/v1/tessel/";
};

// The local support service (tools/support_service) on 127.0.0.1, for one test: on a free port,
// or on `requested_port` (443 gives the agent's built-in https://localhost in a test build).
// Its CA is the one the test build compiles into the root store. The technician's side is
// reached through the same control channel as the faults, so it works while a fault is set.
class SupportService {
  public:
    explicit SupportService(int requested_port = 0);
    ~SupportService();
    SupportService(const SupportService&) = delete;
    SupportService& operator=(const SupportService&) = delete;

    // "https://127.0.0.1:PORT"
    const std::string& origin() const { return origin_; }
    int port() const { return port_; }
    static std::filesystem::path ca_file();
    static std::filesystem::path server_certificate_file();

    std::vector<ReceivedRequest> received();
    void clear_received();
    void set_fault(const ServiceFault& fault);
    void clear_fault();

    // The technician's side; each fails the call when the remote ID has no session.
    void request_connection(const std::string& remote_id);
    std::string state(const std::string& remote_id);
    std::optional<std::string> native_offer(const std::string& remote_id);
    void post_native_answer(const std::string& remote_id, const std::string& sdp);
    void post_offer(const std::string& remote_id, const std::string& sdp);
    std::optional<std::string> answer(const std::string& remote_id);
    // The technician page's last report, with the time the agent first fetched the answer.
    json::Value technician_report(const std::string& remote_id);

  private:
    void stop();
    json::Value call(json::Value request);
    std::optional<std::string> sdp_of(const char* operation, const std::string& remote_id);

    std::mutex control_mutex_;
    pid_t pid_ = -1;
    std::FILE* control_in_ = nullptr;
    std::FILE* control_out_ = nullptr;
    int port_ = 0;
    std::string origin_;
};

}  // namespace lintova::test
