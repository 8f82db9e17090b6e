#include "src/main/service_client.h"

#include "platform/json/writer.h"
#include "src/main/blank_text.h"
#include "src/main/url_encoding.h"

namespace lintova {
namespace {

constexpr std::string_view kApi = "/v1/tessel/";
constexpr const char* kInvalidResponse = "The support service returned an invalid response.";

template <class Record>
using Reader = std::expected<Record, InvalidReply> (*)(std::string_view);

// The service issued the code, so it goes in percent-encoded: no reply can change the path
// or the query of a later request.
std::string session_url(const Session& session, std::string_view action) {
    return session.server + std::string(kApi) + percent_encode(session.code) + "/" +
           std::string(action);
}

std::string keyed_url(const Session& session, std::string_view action) {
    return session_url(session, action) + "?public_key=" + percent_encode(session.public_key);
}

template <class Record>
std::expected<Record, std::string> read_reply(const http::Outcome& outcome, Reader<Record> read,
                                              const char* failed, const char* invalid) {
    if (!outcome) return std::unexpected(failed);
    if (!outcome->body_complete) return std::unexpected(invalid);
    auto record = read(outcome->body);
    if (!record) return std::unexpected(invalid);
    return std::move(*record);
}

template <class Record>
std::expected<std::optional<Record>, std::string> read_optional_reply(const http::Outcome& outcome,
                                                                      Reader<Record> read,
                                                                      const char* failed,
                                                                      const char* invalid) {
    if (!outcome && outcome.error().is_status(404)) return std::nullopt;
    return read_reply(outcome, read, failed, invalid);
}

std::expected<void, std::string> accepted(const http::Outcome& outcome, const char* failed) {
    if (!outcome) return std::unexpected(failed);
    return {};
}

std::string sdp_body(const Session& session, const std::string& sdp) {
    return json::write_object({{"public_key", session.public_key}, {"sdp", sdp}});
}

}  // namespace

std::string_view default_server_origin() { return LINTOVA_DEFAULT_SERVER; }

std::expected<std::string, InvalidOrigin> normalize_server(std::string_view server) {
    std::string origin(is_blank(server) ? default_server_origin() : server);
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    if (!origin.starts_with("https://")) return std::unexpected(InvalidOrigin{});
    return origin;
}

std::expected<StartResponse, std::string> send_register(const std::string& server,
                                                        const ManagedIdentity& identity,
                                                        const DeviceRegistration& registration,
                                                        const http::Options& options) {
    const std::string body = json::write_object({{"code", identity.remote_id},
                                                 {"device_id", identity.device_id},
                                                 {"name", registration.name},
                                                 {"platform", registration.platform},
                                                 {"public_key", registration.public_key}});
    return read_reply(
        http::post_json(server + std::string(kApi) + "start", body, options), &read_start_response,
        "Could not reach Kestrin Lintova. Check your internet connection.", kInvalidResponse);
}

std::expected<StatusResponse, std::string> send_status(const Session& session,
                                                       const http::Options& options) {
    return read_reply(http::get(keyed_url(session, "status"), options), &read_status_response,
                      "The support session is no longer available.", kInvalidResponse);
}

std::expected<StatusResponse, std::string> send_consent(const Session& session, bool allow,
                                                        const http::Options& options) {
    const std::string body =
        json::write_object({{"allow", allow}, {"public_key", session.public_key}});
    return read_reply(http::post_json(session_url(session, "consent"), body, options),
                      &read_status_response, "The support request is no longer available.",
                      kInvalidResponse);
}

std::expected<std::optional<SignalResponse>, std::string> send_offer(const Session& session,
                                                                     const http::Options& options) {
    return read_optional_reply(http::get(keyed_url(session, "webrtc/offer"), options),
                               &read_signal_response,
                               "Could not check for a technician session request.",
                               "The support service returned an invalid session offer.");
}

std::expected<void, std::string> send_answer(const Session& session, const std::string& sdp,
                                             const http::Options& options) {
    return accepted(
        http::post_json(session_url(session, "webrtc/answer"), sdp_body(session, sdp), options),
        "Could not send the secure session answer.");
}

std::expected<void, std::string> send_native_offer(const Session& session, const std::string& sdp,
                                                   const http::Options& options) {
    return accepted(http::post_json(session_url(session, "webrtc/native-offer"),
                                    sdp_body(session, sdp), options),
                    "Could not publish the secure native screen stream.");
}

std::expected<std::optional<SignalResponse>, std::string> send_native_answer(
    const Session& session, const http::Options& options) {
    return read_optional_reply(http::get(keyed_url(session, "webrtc/native-answer"), options),
                               &read_signal_response,
                               "Could not check for the technician's secure connection.",
                               "The support service returned an invalid native session answer.");
}

}  // namespace lintova
