#include "src/main/control_event.h"

namespace lintova {

std::expected<ControlEvent, std::string> read_control_event(const json::Value& value) {
    if (!value.is_object())
        return std::unexpected("invalid type: expected internally tagged enum ControlEvent");
    const auto tag = value.find("type");
    if (tag == value.end()) return std::unexpected("missing field `type`");
    if (!tag->is_string()) return std::unexpected("invalid type: expected variant identifier");
    const auto& type = tag->get_ref<const std::string&>();
    if (type != "pointer" && type != "click" && type != "key")
        return std::unexpected("unknown variant `" + type +
                               "`, expected one of `pointer`, `click`, `key`");
    return ControlEvent{type};
}

}  // namespace lintova
