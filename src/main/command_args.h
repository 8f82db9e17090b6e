#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "platform/shell/command.h"
#include "src/main/control_event.h"

namespace lintova {

// Converting one argument's JSON value to its type; failures give the reader's description.
template <class T>
std::expected<T, std::string> convert_arg(const json::Value& value);

template <>
std::expected<std::string, std::string> convert_arg<std::string>(const json::Value& value);
template <>
std::expected<bool, std::string> convert_arg<bool>(const json::Value& value);
template <>
std::expected<ControlEvent, std::string> convert_arg<ControlEvent>(const json::Value& value);

// The argument's value by its key, or the shell's invalid-arguments text for a missing key
// or a bytes payload.
std::expected<const json::Value*, std::string> find_arg(const shell::CommandRequest& request,
                                                        std::string_view key);

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// Reads one argument of the request, giving the shell's invalid-arguments text on failure.
template <class T>
std::expected<T, std::string> read_arg(const shell::CommandRequest& request, std::string_view key) {
    auto value = find_arg(request, key);
    if (!value) return std::unexpected(std::move(value.error()));
    auto converted = convert_arg<T>(**value);
    if (!converted) return std::unexpected(invalid_args_text(request.name, key, converted.error()));
    return converted;
}

}  // namespace lintova
