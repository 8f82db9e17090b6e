#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lintova {

struct StartResponse {
    std::string code;
};

struct StatusResponse {
    std::string state;
};

struct SignalResponse {
    std::string sdp;
};

// The body is not the expected record; which fault it was is kept for diagnosis only.
struct InvalidReply {
    std::string reason;
};

std::expected<StartResponse, InvalidReply> read_start_response(std::string_view body);
std::expected<StatusResponse, InvalidReply> read_status_response(std::string_view body);
std::expected<SignalResponse, InvalidReply> read_signal_response(std::string_view body);

}  // namespace lintova
