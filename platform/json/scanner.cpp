#include "platform/json/scanner.h"

#include <initializer_list>

namespace lintova::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t hex_value(char c) {
    if (is_digit(c)) return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 16;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Scanner::skip_space() {
    while (!at_end()) {
        char c = text_[position_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++position_;
    }
}

bool Scanner::take(char c) {
    if (at_end() || text_[position_] != c) return false;
    ++position_;
    return true;
}

bool Scanner::string(std::string& decoded) {
    decoded.clear();
    if (!take('"')) return false;
    while (!at_end()) {
        auto c = static_cast<unsigned char>(text_[position_++]);
        if (c == '"') return true;
        if (c == '\\') {
            if (!escape(decoded)) return false;
        } else if (c < 0x20) {
            return false;
        } else if (c < 0x80) {
            decoded += static_cast<char>(c);
        } else if (!utf8_sequence(c, decoded)) {
            return false;
        }
    }
    return false;
}

bool Scanner::number() {
    take('-');
    if (!take('0') && !digits()) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
        if (!take('+')) take('-');
        if (!digits()) return false;
    }
    return true;
}

bool Scanner::literal() {
    for (std::string_view word : {"true", "false", "null"}) {
        if (text_.substr(position_).starts_with(word)) {
            position_ += word.size();
            return true;
        }
    }
    return false;
}

bool Scanner::escape(std::string& decoded) {
    if (at_end()) return false;
    switch (char c = text_[position_++]) {
        case '"':
        case '\\':
        case '/':
            decoded += c;
            return true;
        case 'b':
            decoded += '\b';
            return true;
        case 'f':
            decoded += '\f';
            return true;
        case 'n':
            decoded += '\n';
            return true;
        case 'r':
            decoded += '\r';
            return true;
        case 't':
            decoded += '\t';
            return true;
        case 'u':
            return unicode_escape(decoded);
        default:
            return false;
    }
}

bool Scanner::unicode_escape(std::string& decoded) {
    std::uint32_t unit = 0;
    if (!hex_unit(unit) || is_low_surrogate(unit)) return false;
    if (is_high_surrogate(unit)) {
        std::uint32_t low = 0;
        if (!take('\\') || !take('u') || !hex_unit(low) || !is_low_surrogate(low)) return false;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(decoded, unit);
    return true;
}

bool Scanner::hex_unit(std::uint32_t& unit) {
    if (text_.size() - position_ < 4) return false;
    for (char c : text_.substr(position_, 4)) {
        std::uint32_t value = hex_value(c);
        if (value == 16) return false;
        unit = unit << 4 | value;
    }
    position_ += 4;
    return true;
}

bool Scanner::utf8_sequence(unsigned char lead, std::string& decoded) {
    // The well-formed sequences of RFC 3629: the bounds on the second byte shut out overlong
    // forms, encoded surrogates and code points above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    std::string_view rest = text_.substr(position_, length - 1);
    if (rest.size() != length - 1) return false;
    for (char c : rest) {
        auto b = static_cast<unsigned char>(c);
        if (b < low || b > high) return false;
        low = 0x80;
        high = 0xBF;
    }
    decoded += static_cast<char>(lead);
    decoded += rest;
    position_ += rest.size();
    return true;
}

bool Scanner::digits() {
    if (!is_digit(peek())) return false;
    while (is_digit(peek())) ++position_;
    return true;
}

}  // namespace lintova::json
