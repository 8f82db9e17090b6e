/*
 * Checks one SDP value against the grammar chosen by its type letter in valid_sdp_value. Values
 * are split into fields at single separators, keeping empty fields. The fields then go through
 * small character-class tests (digits, token, text, non-whitespace) that combine into rules for
 * origin, connection, email, phone, timing, repeat, zone, media and name:text values. IN addresses
 * of type IP4 or IP6 are checked with inet_pton or as domain names; addresses of other networks
 * need only be free of whitespace. Any other type letter is refused.
 */
#include "platform/webrtc/session_description_values.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace lintova::webrtc::detail {
namespace {

using Fields = std::vector<std::string_view>;

// Empty fields stay: a doubled or trailing separator then fails the field's rule.
Fields split(std::string_view text, char separator) {
    // Splitting "a  b" at ' ' gives "a", "", "b", and an empty text gives one empty field.
    Fields fields;
    while (true) {
        auto end = text.find(separator);
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return fields;
        text.remove_prefix(end + 1);
    }
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alpha_numeric(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_hex_digit(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_one_of(unsigned char c, std::string_view set) { return set.contains(static_cast<char>(c)); }
bool is_token_char(unsigned char c) {
    return is_alpha_numeric(c) || is_one_of(c, "!#$%&'*+-.^_`{|}~");
}
bool is_text_byte(unsigned char c) { return c != '\0' && c != '\r' && c != '\n'; }
// Bytes from 0x80 up count as visible, so UTF-8 text passes; space and control bytes do not.
bool is_visible(unsigned char c) { return (c > 0x20 && c < 0x7f) || c >= 0x80; }
bool is_email_safe(unsigned char c) { return is_text_byte(c) && !is_one_of(c, "()<>"); }

template <class Rule>
bool one_or_more(std::string_view text, Rule rule) {
    return !text.empty() &&
           std::ranges::all_of(text, [&](char c) { return rule(static_cast<unsigned char>(c)); });
}

bool digits(std::string_view text) { return one_or_more(text, is_digit); }
// A leading zero is refused, so "0" itself fails; callers that allow zero test for "0" first.
bool integer(std::string_view text) { return digits(text) && text.front() != '0'; }
bool token(std::string_view text) { return one_or_more(text, is_token_char); }
bool text(std::string_view value) { return one_or_more(value, is_text_byte); }
bool non_ws_string(std::string_view text) { return one_or_more(text, is_visible); }

// "<before><open><inside><close>", where `inside` holds no `open`.
struct Enclosed {
    std::string_view before;
    std::string_view inside;
};
// Splits at the last `open`. "x (a(b)" gives before "x (a" and inside "b", and "()" gives an empty
// inside.
std::optional<Enclosed> enclosed(std::string_view text, char open, char close) {
    auto at = text.rfind(open);
    if (!text.ends_with(close) || at == std::string_view::npos) return std::nullopt;
    return Enclosed{text.substr(0, at), text.substr(at + 1, text.size() - at - 2)};
}

// --- addresses

bool fqdn(std::string_view text) {
    // At least four characters, made only of letters, digits, '-' and '.'.
    return text.size() >= 4 && one_or_more(text, [](unsigned char c) {
               return is_alpha_numeric(c) || is_one_of(c, "-.");
           });
}

std::optional<in_addr> ip4(std::string_view text) {
    in_addr address{};
    if (!non_ws_string(text) || inet_pton(AF_INET, std::string(text).c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::optional<in6_addr> ip6(std::string_view text) {
    in6_addr address{};
    if (!non_ws_string(text) || inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

bool ip4_multicast(std::string_view text) {
    auto address = ip4(text);
    // The address's first byte, in host order; an unparsable address yields 0, which is not
    // multicast.
    auto first = address ? ntohl(address->s_addr) >> 24 : 0;
    return first >= 224 && first <= 239;
}

bool ip6_multicast(std::string_view text) {
    auto address = ip6(text);
    return address && address->s6_addr[0] == 0xff;
}

// Either "0" or one to three digits without a leading zero.
bool ttl(std::string_view text) { return text == "0" || (integer(text) && text.size() <= 3); }

// A unicast address, or with `multicast` also the multicast forms that only c= may carry.
bool address(std::string_view nettype, std::string_view addrtype, std::string_view text,
             bool multicast) {
    // Other networks define their own addresses.
    if (nettype != "IN" || (addrtype != "IP4" && addrtype != "IP6")) return non_ws_string(text);
    const bool ipv6 = addrtype == "IP6";
    auto parts = split(text, '/');
    // A domain name's characters include every dotted IPv4 address.
    if (parts.size() == 1) return fqdn(text) || (ipv6 && ip6(text));
    if (!multicast) return false;
    // IPv6 multicast takes address/count; IPv4 multicast takes address/ttl with an optional
    // /count.
    if (ipv6) return parts.size() == 2 && ip6_multicast(parts[0]) && integer(parts[1]);
    return parts.size() <= 3 && ip4_multicast(parts[0]) && ttl(parts[1]) &&
           (parts.size() == 2 || integer(parts[2]));
}

// --- the values of each type

bool origin(std::string_view value) {
    auto f = split(value, ' ');
    // Six fields: username, session id, version, nettype, addrtype and a unicast address.
    return f.size() == 6 && non_ws_string(f[0]) && digits(f[1]) && digits(f[2]) && token(f[3]) &&
           token(f[4]) && address(f[3], f[4], f[5], false);
}

bool uri(std::string_view value) {
    if (value.empty()) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '%') {
            // Requires two hex digits after '%', so a value ending in "%2" fails.
            if (i + 2 >= value.size() || !is_hex_digit(value[i + 1]) || !is_hex_digit(value[i + 2]))
                return false;
            i += 2;
        } else if (!is_alpha_numeric(c) && !is_one_of(c, "-._~:/?#[]@!$&'()*+,;=")) {
            return false;
        }
    }
    return true;
}

// local-part "@" domain, in the plain form that needs no quoting.
bool addr_spec(std::string_view text) {
    auto at = text.rfind('@');
    // Splits at the last '@' and needs at least one character on each side; every character must
    // be visible and outside "()<>".
    return at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
           one_or_more(text, [](unsigned char c) { return is_visible(c) && is_email_safe(c); });
}

bool email(std::string_view value) {
    // addr-spec 1*SP "(" comment ")"
    if (auto parts = enclosed(value, '(', ')')) {
        auto address = parts->before;
        // At least one space must separate the address from the comment.
        if (!address.ends_with(' ')) return false;
        while (address.ends_with(' ')) address.remove_suffix(1);
        return addr_spec(address) && one_or_more(parts->inside, is_email_safe);
    }
    // name 1*SP "<" addr-spec ">"
    if (auto parts = enclosed(value, '<', '>'))
        return parts->before.size() >= 2 && parts->before.ends_with(' ') &&
               one_or_more(parts->before, is_email_safe) && addr_spec(parts->inside);
    return addr_spec(value);
}

bool phone(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // An optional '+', then a digit, then digits, spaces or hyphens, with at least two characters
    // after any '+'.
    return text.size() >= 2 && is_digit(text.front()) &&
           one_or_more(text.substr(1),
                       [](unsigned char c) { return is_digit(c) || is_one_of(c, " -"); });
}

bool phone_number(std::string_view value) {
    // A phone may end in spaces, which covers the gap before the comment.
    if (auto parts = enclosed(value, '(', ')'))
        return phone(parts->before) && one_or_more(parts->inside, is_email_safe);
    if (auto parts = enclosed(value, '<', '>'))
        return one_or_more(parts->before, is_email_safe) && phone(parts->inside);
    return phone(value);
}

bool connection(std::string_view value) {
    auto f = split(value, ' ');
    // Exactly three fields; the multicast address forms are allowed here only.
    return f.size() == 3 && token(f[0]) && token(f[1]) && address(f[0], f[1], f[2], true);
}

bool bandwidth(std::string_view value) {
    auto colon = value.find(':');
    // bwtype ':' value, where the value is one or more digits.
    return colon != std::string_view::npos && token(value.substr(0, colon)) &&
           digits(value.substr(colon + 1));
}

// Seconds since 1900: at least ten digits.
bool ntp_time(std::string_view text) { return text.size() >= 10 && integer(text); }
bool start_or_stop(std::string_view text) { return text == "0" || ntp_time(text); }

std::string_view without_unit(std::string_view text) {
    // Removes one trailing unit letter, d, h, m or s, if there is one.
    if (text.ends_with('d') || text.ends_with('h') || text.ends_with('m') || text.ends_with('s'))
        text.remove_suffix(1);
    return text;
}
// Plain digits, so both "0" and "0d" pass.
bool typed_time(std::string_view text) { return digits(without_unit(text)); }

bool timing(std::string_view value) {
    auto f = split(value, ' ');
    return f.size() == 2 && start_or_stop(f[0]) && start_or_stop(f[1]);
}

bool repeat(std::string_view value) {
    auto f = split(value, ' ');
    // The interval needs a nonzero lead digit; at least two typed times must follow it.
    return f.size() >= 3 && integer(without_unit(f[0])) &&
           std::all_of(f.begin() + 1, f.end(), typed_time);
}

bool zone(std::string_view value) {
    auto f = split(value, ' ');
    // Adjustment time and offset come in pairs; an odd count fails, and so does an empty value,
    // which splits into one field.
    if (f.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < f.size(); i += 2) {
        auto offset = f[i + 1];
        // An offset may be negative.
        if (offset.starts_with('-')) offset.remove_prefix(1);
        if (!ntp_time(f[i]) || !typed_time(offset)) return false;
    }
    return true;
}

// name [":" text]: a= lines, and k= lines, whose named methods (prompt, clear, base64, uri) are
// all of this form.
bool name_and_text(std::string_view value) {
    auto colon = value.find(':');
    // "rtcp-mux" passes as a bare name; "x:" fails because text after the colon needs at least one
    // byte.
    return token(value.substr(0, colon)) &&
           (colon == std::string_view::npos || text(value.substr(colon + 1)));
}

bool media(std::string_view value) {
    auto f = split(value, ' ');
    if (f.size() < 4 || !token(f[0])) return false;
    auto port = split(f[1], '/');
    // A port, or port/count where count has no leading zero.
    if (port.size() > 2 || !digits(port[0]) || (port.size() == 2 && !integer(port[1])))
        return false;
    auto formats = Fields(f.begin() + 3, f.end());
    // The protocol's '/'-separated parts, as in "UDP/TLS/RTP/SAVPF", and every format from the
    // fourth field on must each be a token.
    return std::ranges::all_of(split(f[2], '/'), token) && std::ranges::all_of(formats, token);
}

}  // namespace

bool valid_sdp_value(char type, std::string_view value) {
    switch (type) {
        case 'v':
            // The version must be exactly "0".
            return value == "0";
        case 'o':
            return origin(value);
        case 's':
        case 'i':
            return text(value);
        case 'u':
            return uri(value);
        case 'e':
            return email(value);
        case 'p':
            return phone_number(value);
        case 'c':
            return connection(value);
        case 'b':
            return bandwidth(value);
        case 't':
            return timing(value);
        case 'r':
            return repeat(value);
        case 'z':
            return zone(value);
        case 'k':
        case 'a':
            return name_and_text(value);
        case 'm':
            return media(value);
        default:
            return false;
    }
}

}  // namespace lintova::webrtc::detail
