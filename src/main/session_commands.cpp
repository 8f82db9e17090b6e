#include "src/main/session_commands.h"

#include <cstdlib>
#include <filesystem>

#include "agents/desktop/src/lib/device_registration.h"
#include "src/main/blank_text.h"
#include "src/main/identity_store.h"
#include "src/main/service_client.h"
#include "src/main/session_guard.h"

namespace lintova {
namespace {

constexpr const char* kDefaultDeviceName = "Customer device";
constexpr const char* kPlatform = "windows";
constexpr const char* kWaitingForTechnician = "waiting_for_technician";

// Runs `body` on a copy of the stored Session, or answers why there is none.
template <class Body>
auto with_session(AppState& state, Body body) -> decltype(body(std::declval<const Session&>())) {
    const auto session = require_session(state);
    if (!session) return std::unexpected(session.error());
    return body(*session);
}

std::expected<std::filesystem::path, std::string> identity_path() {
    // Taken as the operating system gives it; only a missing variable is a failure.
    const char* app_data = std::getenv("APPDATA");
    if (app_data == nullptr) {
        return std::unexpected("Lintova could not locate its application-data folder.");
    }
    return std::filesystem::path(app_data) / "Kestrin" / "Lintova" / "remote-identity.json";
}

std::expected<SessionView, std::string> view_of(
    const Session& session, const std::expected<StatusResponse, std::string>& reply) {
    if (!reply) return std::unexpected(reply.error());
    return SessionView{session.code, reply->state};
}

}  // namespace

std::expected<SessionView, std::string> start_session(AppState& state, std::string name,
                                                      std::string server) {
    auto origin = normalize_server(server);
    if (!origin) return std::unexpected("Lintova requires a secure HTTPS support server.");
    std::string device_name = is_blank(name) ? kDefaultDeviceName : std::move(name);
    const auto path = identity_path();
    if (!path) return std::unexpected(path.error());
    const auto identity = load_or_create_identity(*path);
    if (!identity) return std::unexpected("Lintova could not securely create its device identity.");

    const DeviceRegistration registration(identity->signing_key, std::move(device_name), kPlatform);
    auto reply = send_register(*origin, *identity, registration);
    if (!reply) return std::unexpected(reply.error());

    Session opened{std::move(*origin), reply->code, registration.public_key};
    const auto stored = state.session.with_lock(
        [&](std::optional<Session>& session) { session = std::move(opened); });
    if (!stored) return std::unexpected("Application state is unavailable.");
    return SessionView{std::move(reply->code), kWaitingForTechnician};
}

std::expected<SessionView, std::string> session_status(AppState& state) {
    return with_session(
        state, [](const Session& session) { return view_of(session, send_status(session)); });
}

std::expected<SessionView, std::string> answer_consent(AppState& state, bool allow) {
    return with_session(state, [allow](const Session& session) {
        return view_of(session, send_consent(session, allow));
    });
}

std::expected<std::optional<std::string>, std::string> session_offer(AppState& state) {
    return with_session(
        state,
        [](const Session& session) -> std::expected<std::optional<std::string>, std::string> {
            auto offer = send_offer(session);
            if (!offer) return std::unexpected(offer.error());
            if (!*offer) return std::nullopt;
            return std::move((*offer)->sdp);
        });
}

std::expected<void, std::string> submit_session_answer(AppState& state, std::string sdp) {
    return with_session(state,
                        [&sdp](const Session& session) { return send_answer(session, sdp); });
}

}  // namespace lintova
