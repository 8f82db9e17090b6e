#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lintova::json {

using Field = std::variant<std::string, bool>;

// Compact object with its keys in byte order, as request bodies are sent.
std::string write_object(const std::map<std::string, Field>& fields);

// Compact object of string members in the order given, for records whose key order is fixed.
std::string write_string_members(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members);

// Appends `text` as a JSON string literal. Only the quotation mark, the backslash and the
// control characters are escaped; every other byte goes out unchanged.
void append_string(std::string& out, std::string_view text);

}  // namespace lintova::json
