/*
 * Builds compact JSON object text in a std::string. write_object and write_string_members open a
 * brace, call append_key for each member to add the comma and quoted key, then append the value
 * and close the brace. append_string takes two-character escapes from short_escape and writes any
 * other byte below 0x20 through append_control.
 */
#include "platform/json/writer.h"

#include <array>

namespace lintova::json {

namespace {

std::string_view short_escape(char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            return {};
    }
}

void append_control(std::string& out, unsigned char c) {
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

void append_key(std::string& out, std::string_view key) {
    // out holds just "{" before the first member, so only later members get a leading comma.
    if (out.size() > 1) out += ',';
    append_string(out, key);
    out += ':';
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (auto escape = short_escape(c); !escape.empty()) {
            out += escape;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            append_control(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string write_object(const std::map<std::string, Field>& fields) {
    std::string out = "{";
    for (const auto& [key, value] : fields) {
        append_key(out, key);
        // A Field without a string holds a bool, written as a bare literal.
        if (const auto* text = std::get_if<std::string>(&value)) {
            append_string(out, *text);
        } else {
            out += std::get<bool>(value) ? "true" : "false";
        }
    }
    out += '}';
    return out;
}

std::string write_string_members(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    std::string out = "{";
    for (const auto& [key, value] : members) {
        append_key(out, key);
        append_string(out, value);
    }
    out += '}';
    return out;
}

}  // namespace lintova::json
