#include "platform/webrtc/session_description_syntax.h"

#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "platform/webrtc/session_description_values.h"

namespace lintova::webrtc::detail {
namespace {

struct Slot {
    char type;
    bool required;
    bool repeats;
};

// The order of the lines in the session section and in each media section.
constexpr Slot session_slots[] = {
    {'v', true, false},  {'o', true, false}, {'s', true, false}, {'i', false, false},
    {'u', false, false}, {'e', false, true}, {'p', false, true}, {'c', false, false},
    {'b', false, true},  {'t', true, true},  {'r', false, true}, {'z', false, false},
    {'k', false, false}, {'a', false, true},
};
constexpr Slot media_slots[] = {
    {'m', true, false}, {'i', false, false}, {'c', false, true},
    {'b', false, true}, {'k', false, false}, {'a', false, true},
};
constexpr std::string_view sdp_types = "vosiuepcbtrzkam";

std::unexpected<Error> refuse(ErrorKind kind, std::string detail) {
    return std::unexpected(Error{kind, std::move(detail)});
}

std::unexpected<Error> missing(std::string line) {
    return refuse(ErrorKind::missing_required_line, std::move(line));
}

struct Line {
    std::size_t number;
    std::string_view text;

    char type() const { return text.front(); }
    std::string_view value() const { return text.substr(2); }
};

std::unexpected<Error> misplaced(const Line& line) {
    const auto at = "line " + std::to_string(line.number);
    if (!sdp_types.contains(line.type()))
        return refuse(ErrorKind::failed_to_parse_sdp,
                      at + " has an unknown type: " + std::string(line.text));
    return refuse(ErrorKind::failed_to_parse_sdp,
                  at + " is out of place: " + std::string(line.text));
}

// How far the lines of one section have come through its order.
class SectionOrder {
  public:
    explicit SectionOrder(std::span<const Slot> slots) : slots_(slots) {}

    std::expected<void, Error> place(const Line& line) {
        const char type = line.type();
        // A time description is t= with its r= lines; the next one starts again at t=, which
        // comes just before r= in the order.
        if (type == 't' && slots_[at_].type == 'r') --at_;
        auto next = at_;
        while (next < slots_.size() && slots_[next].type != type) ++next;
        if (next == slots_.size() || (next == at_ && filled_ && !slots_[next].repeats))
            return misplaced(line);
        if (auto skipped = check_required_before(next); !skipped) return skipped;
        at_ = next;
        filled_ = true;
        return {};
    }

    std::expected<void, Error> finish() const { return check_required_before(slots_.size()); }

  private:
    std::expected<void, Error> check_required_before(std::size_t end) const {
        for (auto slot = at_; slot < end; ++slot) {
            if (slots_[slot].required && !(slot == at_ && filled_))
                return missing(std::string(1, slots_[slot].type) + "=");
        }
        return {};
    }

    std::span<const Slot> slots_;
    std::size_t at_ = 0;
    bool filled_ = false;
};

std::expected<void, Error> check_order_and_values(const std::vector<std::string_view>& lines) {
    SectionOrder section(session_slots);
    std::size_t media_sections = 0;
    bool session_connection = false;
    bool section_connection = false;
    auto close_section = [&]() -> std::expected<void, Error> {
        if (auto finished = section.finish(); !finished) return finished;
        if (media_sections == 0) {
            session_connection = section_connection;
        } else if (!session_connection && !section_connection) {
            return missing("c= at session level or in media section " +
                           std::to_string(media_sections));
        }
        return {};
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line{i + 1, lines[i]};
        if (line.type() == 'm') {
            if (auto closed = close_section(); !closed) return closed;
            section = SectionOrder(media_slots);
            section_connection = false;
            ++media_sections;
        }
        if (auto placed = section.place(line); !placed) return placed;
        if (!valid_sdp_value(line.type(), line.value()))
            return refuse(ErrorKind::unsupported_value, std::string(line.text));
        section_connection = section_connection || line.type() == 'c';
    }
    return close_section();
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_field_line(std::string_view line) {
    return line.size() >= 2 && std::islower(static_cast<unsigned char>(line[0])) && line[1] == '=';
}

// What shows at once that a text is no session description at all.
std::expected<void, Error> check_outline(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_field_line(lines[i]))
            return refuse(ErrorKind::failed_to_parse_sdp,
                          "line " + std::to_string(i + 1) + " is not of the form <type>=<value>");
    }
    if (lines.empty() || !lines.front().starts_with("v=")) return missing("v= as the first line");
    if (lines.front() != "v=0")
        return refuse(ErrorKind::unsupported_value, std::string(lines.front()));
    for (auto line : lines) {
        if (line.starts_with("m=")) return {};
    }
    return missing("m=");
}

}  // namespace

std::expected<void, Error> check_sdp_syntax(std::string_view text) {
    // The last line break is optional; an empty last line is not a field.
    while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
    auto lines = split_lines(text);
    if (auto outline = check_outline(lines); !outline) return outline;
    return check_order_and_values(lines);
}

}  // namespace lintova::webrtc::detail
