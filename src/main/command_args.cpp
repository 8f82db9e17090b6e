#include "src/main/command_args.h"

namespace lintova {
namespace {

std::string invalid_type(const json::Value& value, std::string_view expected) {
    return "invalid type: " + std::string(value.type_name()) + ", expected " +
           std::string(expected);
}

}  // namespace

template <>
std::expected<std::string, std::string> convert_arg<std::string>(const json::Value& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

template <>
std::expected<bool, std::string> convert_arg<bool>(const json::Value& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

template <>
std::expected<ControlEvent, std::string> convert_arg<ControlEvent>(const json::Value& value) {
    return read_control_event(value);
}

std::expected<const json::Value*, std::string> find_arg(const shell::CommandRequest& request,
                                                        std::string_view key) {
    const auto* arguments = std::get_if<json::Value>(&request.payload);
    if (arguments == nullptr) {
        return std::unexpected(
            invalid_args_text(request.name, key,
                              "command " + request.name + " expected a value for key " +
                                  std::string(key) + " but the IPC call used a bytes payload"));
    }
    if (arguments->is_object()) {
        if (auto found = arguments->find(key); found != arguments->end()) return &*found;
    }
    return std::unexpected(
        invalid_args_text(request.name, key,
                          "command " + request.name + " missing required key " + std::string(key)));
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

}  // namespace lintova
