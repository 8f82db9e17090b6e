#include "src/main/control_event.h"

#include <array>
#include <limits>
#include <span>
#include <string_view>

namespace lintova {
namespace {

template <class T>
using Read = std::expected<T, std::string>;

std::string describe(const json::Value& value) {
    switch (value.type()) {
        case json::Value::value_t::null:
            return "null";
        case json::Value::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case json::Value::value_t::number_integer:
        case json::Value::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::Value::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::Value::value_t::string:
            return "string " + value.dump();
        case json::Value::value_t::array:
            return "sequence";
        default:
            return "map";
    }
}

std::string invalid_type(const json::Value& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Read<double> read_number(const json::Value& value) {
    if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
    return value.get<double>();
}

Read<std::uint32_t> read_u32(const json::Value& value) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) {
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::unexpected("invalid value: " + describe(value) + ", expected u32");
    }
    return std::unexpected(invalid_type(value, "u32"));
}

Read<std::string> read_string(const json::Value& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

// The fields of one variant, already picked out of the object or the array, in table order.
using Fields = std::span<const json::Value* const>;

Read<ControlEvent> read_pointer(Fields fields) {
    auto x = read_number(*fields[0]);
    if (!x) return std::unexpected(x.error());
    auto y = read_number(*fields[1]);
    if (!y) return std::unexpected(y.error());
    auto width = read_u32(*fields[2]);
    if (!width) return std::unexpected(width.error());
    auto height = read_u32(*fields[3]);
    if (!height) return std::unexpected(height.error());
    return ControlEvent{ControlEvent::Pointer{*x, *y, *width, *height}};
}

Read<ControlEvent> read_click(Fields fields) {
    auto button = read_string(*fields[0]);
    if (!button) return std::unexpected(button.error());
    return ControlEvent{ControlEvent::Click{std::move(*button)}};
}

Read<ControlEvent> read_key(Fields fields) {
    auto key = read_string(*fields[0]);
    if (!key) return std::unexpected(key.error());
    return ControlEvent{ControlEvent::Key{std::move(*key)}};
}

struct Variant {
    std::string_view tag;
    std::array<std::string_view, 4> field_names;
    std::size_t field_count;
    Read<ControlEvent> (*read)(Fields);
};

constexpr std::array<Variant, 3> kVariants = {{
    {"pointer", {"x", "y", "width", "height"}, 4, read_pointer},
    {"click", {"button"}, 1, read_click},
    {"key", {"key"}, 1, read_key},
}};

Read<const Variant*> read_tag(const json::Value& tag) {
    if (!tag.is_string()) return std::unexpected(invalid_type(tag, "variant identifier"));
    const auto& name = tag.get_ref<const std::string&>();
    for (const auto& variant : kVariants) {
        if (name == variant.tag) return &variant;
    }
    return std::unexpected("unknown variant `" + name +
                           "`, expected one of `pointer`, `click`, `key`");
}

Read<ControlEvent> read_object(const json::Value& object) {
    const auto tag = object.find("type");
    if (tag == object.end()) return std::unexpected("missing field `type`");
    auto variant = read_tag(*tag);
    if (!variant) return std::unexpected(variant.error());
    std::array<const json::Value*, 4> fields{};
    for (std::size_t index = 0; index < (*variant)->field_count; ++index) {
        const std::string name((*variant)->field_names[index]);
        const auto field = object.find(name);
        if (field == object.end()) return std::unexpected("missing field `" + name + "`");
        fields[index] = &*field;
    }
    return (*variant)->read(Fields(fields.data(), (*variant)->field_count));
}

Read<ControlEvent> read_array(const json::Value& array) {
    if (array.empty())
        return std::unexpected("invalid length 0, expected tagged enum ControlEvent");
    auto variant = read_tag(array[0]);
    if (!variant) return std::unexpected(variant.error());
    const std::size_t count = (*variant)->field_count;
    if (array.size() != count + 1) {
        return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected " +
                               std::to_string(count + 1) + " elements in sequence");
    }
    std::array<const json::Value*, 4> fields{};
    for (std::size_t index = 0; index < count; ++index) fields[index] = &array[index + 1];
    return (*variant)->read(Fields(fields.data(), count));
}

}  // namespace

std::expected<ControlEvent, std::string> read_control_event(const json::Value& value) {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return std::unexpected(invalid_type(value, "internally tagged enum ControlEvent"));
}

}  // namespace lintova
