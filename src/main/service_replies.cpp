#include "src/main/service_replies.h"

#include <array>

#include "platform/json/reader.h"

namespace lintova {

namespace {

// Every reply record is one required string key.
template <class Record>
std::expected<Record, InvalidReply> read_reply(std::string_view body, std::string_view key) {
    const std::array keys = {json::RecordKey{key, true}};
    auto values = json::read_string_record(body, keys);
    if (!values) return std::unexpected(InvalidReply{std::move(values.error().reason)});
    return Record{std::move(*values->front())};
}

}  // namespace

std::expected<StartResponse, InvalidReply> read_start_response(std::string_view body) {
    return read_reply<StartResponse>(body, "code");
}

std::expected<StatusResponse, InvalidReply> read_status_response(std::string_view body) {
    return read_reply<StatusResponse>(body, "state");
}

std::expected<SignalResponse, InvalidReply> read_signal_response(std::string_view body) {
    return read_reply<SignalResponse>(body, "sdp");
}

}  // namespace lintova
