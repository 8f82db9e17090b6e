#include "platform/shell/bridge.h"

#include "platform/json/value.h"

namespace lintova::shell {
namespace {

std::expected<RawBytes, std::string> read_bytes(const json::Value& array) {
    if (!array.is_array()) return std::unexpected("bytes payload is not an array");
    RawBytes bytes;
    bytes.reserve(array.size());
    for (const auto& element : array) {
        // A read narrower than 64 bits would wrap 2^32 round to the byte 0.
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255)
            return std::unexpected("bytes payload holds a value that is not a byte");
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

std::string json_text(const json::Value& value) {
    return value.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

}  // namespace

std::string bridge_script(std::string_view page_api, std::string_view invoke_key) {
    return std::string(page_api) + "(" + json_text(std::string(invoke_key)) + ");";
}

bool is_app_uri(std::string_view uri) {
    return uri.size() > kOrigin.size() && uri.starts_with(kOrigin) && uri[kOrigin.size()] == '/';
}

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
    const auto message = json::Value::parse(text, nullptr, false);
    if (!message.is_object()) return std::unexpected("malformed IPC message");
    const auto key = message.find("key");
    const auto name = message.find("cmd");
    if (key == message.end() || !key->is_string() || name == message.end() || !name->is_string())
        return std::unexpected("malformed IPC message");
    BridgeMessage read{key->get<std::string>(), name->get<std::string>(), json::Value::object()};
    if (const auto bytes = message.find("bytes"); bytes != message.end()) {
        auto payload = read_bytes(*bytes);
        if (!payload) return std::unexpected(payload.error());
        read.payload = std::move(*payload);
    } else if (const auto args = message.find("args"); args != message.end()) {
        read.payload = *args;
    }
    return read;
}

std::string answer_envelope(const Answer& answer) {
    if (answer) return R"({"ok":true,"value":)" + *answer + "}";
    return R"({"ok":false,"error":)" + json_text(answer.error()) + "}";
}

}  // namespace lintova::shell
