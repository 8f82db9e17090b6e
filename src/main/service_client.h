#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "agents/desktop/src/lib/device_registration.h"
#include "agents/desktop/src/lib/managed_identity.h"
#include "platform/http/client.h"
#include "src/main/app_state.h"
#include "src/main/service_replies.h"

namespace lintova {

// The origin used when start_session is given no server: a setting of the build.
std::string_view default_server_origin();

struct InvalidOrigin {};

// The origin that every request starts with: the default when `server` is blank, otherwise
// `server` as given without its trailing "/"; it must begin with "https://".
std::expected<std::string, InvalidOrigin> normalize_server(std::string_view server);

// The support service's seven requests. A failure is the message text for the page; the
// failure's own detail is dropped. `options` exists so tests can shorten the answer bound.
std::expected<StartResponse, std::string> send_register(const std::string& server,
                                                        const ManagedIdentity& identity,
                                                        const DeviceRegistration& registration,
                                                        const http::Options& options = {});
std::expected<StatusResponse, std::string> send_status(const Session& session,
                                                       const http::Options& options = {});
std::expected<StatusResponse, std::string> send_consent(const Session& session, bool allow,
                                                        const http::Options& options = {});
// No offer is waiting when the service answers 404.
std::expected<std::optional<SignalResponse>, std::string> send_offer(
    const Session& session, const http::Options& options = {});
std::expected<void, std::string> send_answer(const Session& session, const std::string& sdp,
                                             const http::Options& options = {});
std::expected<void, std::string> send_native_offer(const Session& session, const std::string& sdp,
                                                   const http::Options& options = {});
// The technician has not answered yet when the service answers 404.
std::expected<std::optional<SignalResponse>, std::string> send_native_answer(
    const Session& session, const http::Options& options = {});

}  // namespace lintova
