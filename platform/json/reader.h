#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lintova::json {

// How deeply containers may nest in what the agent reads, counting the outermost one.
inline constexpr std::size_t max_nesting_depth = 128;

// One string-valued key of a record that the agent reads from outside.
struct RecordKey {
    std::string_view name;
    bool required;
};

// The values of a record's keys, in the order of its keys; an absent optional key stays empty.
using RecordStrings = std::vector<std::optional<std::string>>;

struct ReadError {
    std::string reason;
};

// Reads `text` as one record of string keys, strictly: one JSON value with only space, tab,
// line feed or carriage return around it (no byte-order mark); either an object in which each
// known key occurs at most once and holds a string, unknown keys being skipped whatever their
// type, or an array of exactly as many strings as the record has keys, taken in key order.
// Containers may nest at most max_nesting_depth levels.
std::expected<RecordStrings, ReadError> read_string_record(std::string_view text,
                                                           std::span<const RecordKey> keys);

}  // namespace lintova::json
