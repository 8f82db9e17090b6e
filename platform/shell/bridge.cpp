/*
 * Reading a bridge message takes two passes. read_bridge_envelope streams the text through
 * EnvelopeReader and keeps only the top-level "key" and "cmd" strings. read_bridge_payload, for a
 * message whose key has passed, builds the JSON within size and depth limits and picks out "bytes"
 * or "args". bridge_script and answer_envelope produce the two texts that cross to the page: the
 * page API applied to the key, and the reply the page parses. is_app_uri is the origin test for
 * page addresses.
 */
#include "platform/shell/bridge.h"

#include <cstddef>
#include <optional>

#include "platform/json/reader.h"
#include "platform/json/value.h"

namespace lintova::shell {
namespace {

// Far above any real call: the largest, an SDP answer, takes a few KiB.
constexpr std::size_t max_message_bytes = std::size_t{1} << 20;

constexpr std::string_view malformed = "malformed IPC message";

// Takes the top level's "key" and "cmd" and keeps nothing else: the values below are only
// counted through, however deep they nest.
class EnvelopeReader {
  public:
    using Json = json::Value;

    // Every scalar handler goes through scalar; only strings pass their text, so any other type
    // voids a pending field.
    bool null() { return scalar(nullptr); }
    bool boolean(bool) { return scalar(nullptr); }
    bool number_integer(Json::number_integer_t) { return scalar(nullptr); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(nullptr); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(nullptr); }
    bool binary(Json::binary_t&) { return scalar(nullptr); }
    bool string(Json::string_t& text) { return scalar(&text); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        // Only depth 1 is the top level's own members; a repeated "key" or "cmd" re-arms its
        // field, so the last occurrence wins.
        if (depth_ == 1) field_ = name == "key" ? &key_ : name == "cmd" ? &name_ : nullptr;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

    std::expected<BridgeEnvelope, std::string> result(bool parsed) && {
        // A top-level array fails the object_ test, and a missing field or one voided by a
        // non-string value fails its own test; either way the same description is returned.
        if (!parsed || !object_ || !key_ || !name_) return std::unexpected(std::string(malformed));
        return BridgeEnvelope{std::move(*key_), std::move(*name_)};
    }

  private:
    bool scalar(Json::string_t* text) {
        // A scalar at depth 0 is a whole message like "42" or "\"x\""; returning false stops the
        // parse.
        if (depth_ == 0) return false;
        settle(text);
        return true;
    }

    bool open(bool object) {
        // Only the outermost container sets object_, and settle runs before the increment so a
        // container value at depth 1 voids its field.
        if (depth_ == 0) object_ = object;
        settle(nullptr);
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    // A field takes the string given to it last; a value of any other type voids it.
    void settle(Json::string_t* text) {
        // Values nested deeper never settle, so {"a":{"key":"x"}} leaves key_ empty.
        if (depth_ != 1 || field_ == nullptr) return;
        if (text != nullptr) {
            *field_ = std::move(*text);
        } else {
            field_->reset();
        }
        field_ = nullptr;
    }

    std::size_t depth_ = 0;
    bool object_ = false;
    std::optional<std::string> key_;
    std::optional<std::string> name_;
    std::optional<std::string>* field_ = nullptr;
};

// Turns a JSON array of unsigned integers into bytes; an empty array gives empty bytes.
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
    // No indentation, and non-ASCII kept as is; the replace handler substitutes invalid UTF-8
    // instead of failing.
    return value.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

}  // namespace

std::string bridge_script(std::string_view page_api, std::string_view invoke_key) {
    // The key is JSON-encoded, so it lands as a quoted string literal: a key "ab" gives the script
    // followed by ("ab");.
    return std::string(page_api) + "(" + json_text(std::string(invoke_key)) + ");";
}

bool is_app_uri(std::string_view uri) {
    return uri.size() > kOrigin.size() && uri.starts_with(kOrigin) && uri[kOrigin.size()] == '/';
}

std::expected<BridgeEnvelope, std::string> read_bridge_envelope(std::string_view text) {
    EnvelopeReader reader;
    // No size check here; the reader stores only the two top-level strings, and the payload pass
    // with its limits runs only after the key matches.
    bool parsed = json::Value::sax_parse(text.begin(), text.end(), &reader);
    return std::move(reader).result(parsed);
}

std::expected<Payload, std::string> read_bridge_payload(std::string_view text) {
    // The limit counts bytes of the whole message, key and command included.
    if (text.size() > max_message_bytes) {
        return std::unexpected("IPC call refused: the message is too large");
    }
    bool too_deep = false;
    // A container past the limit is dropped as it opens, so nothing that deep is ever built.
    auto limit_depth = [&too_deep](int depth, json::Value::parse_event_t event, json::Value&) {
        using Event = json::Value::parse_event_t;
        if (event != Event::object_start && event != Event::array_start) return true;
        // Returning false for a start event drops that container; too_deep is what turns the drop
        // into a refusal, since otherwise the message would pass with the container missing.
        if (static_cast<std::size_t>(depth) < json::max_nesting_depth) return true;
        too_deep = true;
        return false;
    };
    // With exceptions off, a parse error yields a discarded value, which the object test below
    // refuses.
    auto message = json::Value::parse(text, limit_depth, false);
    if (too_deep || !message.is_object()) return std::unexpected(std::string(malformed));
    // "bytes" wins when a message carries both fields.
    if (auto bytes = message.find("bytes"); bytes != message.end()) return read_bytes(*bytes);
    if (auto args = message.find("args"); args != message.end()) return std::move(*args);
    // A call without "args" gets an empty object, the same default the page API gives.
    return json::Value::object();
}

std::string answer_envelope(const Answer& answer) {
    // The value is spliced in verbatim, so it must already be JSON text: "42" gives
    // {"ok":true,"value":42}, while an error "x" is encoded as {"ok":false,"error":"x"}.
    if (answer) return R"({"ok":true,"value":)" + *answer + "}";
    return R"({"ok":false,"error":)" + json_text(answer.error()) + "}";
}

}  // namespace lintova::shell
