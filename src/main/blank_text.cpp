#include "src/main/blank_text.h"

#include <optional>

namespace lintova {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the code point at the front of `text` and drops its bytes; nullopt when the bytes
// are not well-formed UTF-8. Every white-space code point is at most three bytes long, so
// longer sequences only need to be told apart, not decoded; an overlong form is refused, as
// it could otherwise pass for a blank.
std::optional<char32_t> take_code_point(std::string_view& text) {
    static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text.front());
    if ((lead >= 0x80 && lead < 0xC0) || lead >= 0xF8) return std::nullopt;
    const std::size_t length = lead < 0x80          ? 1
                               : (lead >> 5) == 0x6 ? 2
                               : (lead >> 4) == 0xE ? 3
                                                    : 4;
    if (length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next >> 6) != 0x2) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < shortest[length]) return std::nullopt;
    text.remove_prefix(length);
    return c;
}

}  // namespace

bool is_blank(std::string_view text) {
    while (!text.empty()) {
        const std::optional<char32_t> c = take_code_point(text);
        if (!c || !is_white_space(*c)) return false;
    }
    return true;
}

}  // namespace lintova
