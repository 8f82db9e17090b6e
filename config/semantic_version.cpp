/*
 * Parses "major.minor.patch" into a SemanticVersion by reading three decimal numbers off the front
 * of a shrinking view. A dot must follow each of the first two numbers, and nothing may follow the
 * third.
 */
#include "config/semantic_version.h"

#include <charconv>

namespace lintova::config {
namespace {

std::optional<std::uint64_t> read_number(std::string_view& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const auto used = static_cast<std::size_t>(end - text.data());
    // The error case covers no digits at all and values too large for 64 bits. The second test
    // rejects leading zeros: "07" uses two characters starting with '0' and fails, while "0"
    // passes.
    if (error != std::errc() || (used > 1 && text.front() == '0')) return std::nullopt;
    text.remove_prefix(used);
    return value;
}

bool take(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<shell::SemanticVersion> parse_semantic_version(std::string_view text) {
    const auto major = read_number(text);
    if (!major || !take(text, '.')) return std::nullopt;
    const auto minor = read_number(text);
    if (!minor || !take(text, '.')) return std::nullopt;
    const auto patch = read_number(text);
    if (!patch || !text.empty()) return std::nullopt;
    return shell::SemanticVersion{*major, *minor, *patch};
}

}  // namespace lintova::config
