/*
 * Checks SDP text in two stages. check_outline rejects text not shaped like SDP at all. Then the
 * lines are numbered and split into a session section and media sections at each m= line. Each
 * section's lines are walked through SectionOrder against a slot table giving order, required
 * lines and repeats, and each value is checked by valid_sdp_value. Last, a media section without
 * c= passes only when the session section has one.
 */
#include "platform/webrtc/session_description_syntax.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "platform/webrtc/session_description_lines.h"
#include "platform/webrtc/session_description_values.h"

namespace lintova::webrtc::detail {
namespace {

// One line type in a section's order: whether the section needs it and whether it may appear more
// than once.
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
// Every type letter SDP defines; a letter outside it is reported as unknown rather than out of
// place.
constexpr std::string_view sdp_types = "vosiuepcbtrzkam";

std::unexpected<Error> refuse(ErrorKind kind, std::string detail) {
    return std::unexpected(Error{kind, std::move(detail)});
}

std::unexpected<Error> missing(char type) {
    return refuse(ErrorKind::missing_required_line, std::string(1, type) + "=");
}

struct Line {
    // One-based across the whole text; used in messages and, in comes_later, to find the line's
    // offset within its section.
    std::size_t number;
    std::string_view text;

    // Safe because check_outline has made sure every line has at least two characters.
    char type() const { return text.front(); }
    std::string_view value() const { return text.substr(2); }
};

std::unexpected<Error> misplaced(const Line& line) {
    const auto at = "line " + std::to_string(line.number);
    if (!sdp_types.contains(line.type()))
        return refuse(ErrorKind::failed_to_parse_sdp,
                      at + " has an unknown type: " + shown_line(line.text));
    return refuse(ErrorKind::failed_to_parse_sdp,
                  at + " is out of place: " + shown_line(line.text));
}

// How far the lines of one section have come through its order.
class SectionOrder {
  public:
    // filled_ keeps one flag per slot, and at_ is the slot of the last placed line; lines_ is the
    // whole section, so place can look ahead.
    SectionOrder(std::span<const Slot> slots, std::span<const Line> lines)
        : slots_(slots), lines_(lines), filled_(slots.size(), false) {}

    // Takes the section's lines one after the other.
    std::expected<void, Error> place(const Line& line) {
        auto slot = slot_of(line.type());
        if (!slot) return misplaced(line);
        // A time description is t= with its r= lines; the next one starts again at t=, which
        // comes just before r= in the order.
        if (line.type() == 't' && slots_[at_].type == 'r' && filled_[*slot]) at_ = *slot;
        // A line is out of order if its slot lies before the current one, or if it repeats a slot
        // that may not repeat.
        if (*slot < at_ || (filled_[*slot] && !slots_[*slot].repeats))
            return out_of_order(line, *slot);
        for (auto skipped = at_; skipped < *slot; ++skipped) {
            // A required line that comes later is out of place, not missing.
            if (slots_[skipped].required && !filled_[skipped] &&
                !comes_later(slots_[skipped].type, line))
                return missing(slots_[skipped].type);
        }
        at_ = *slot;
        filled_[*slot] = true;
        // Stores a pointer into lines_, which outlives this object.
        placed_.push_back({*slot, &line});
        return {};
    }

    std::expected<void, Error> finish() const {
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot].required && !filled_[slot]) return missing(slots_[slot].type);
        }
        return {};
    }

  private:
    struct Placed {
        std::size_t slot;
        const Line* line;
    };

    std::optional<std::size_t> slot_of(char type) const {
        // Finds the slot by its type through the projection; the position is the slot index.
        auto found = std::ranges::find(slots_, type, &Slot::type);
        if (found == slots_.end()) return std::nullopt;
        return static_cast<std::size_t>(found - slots_.begin());
    }

    bool comes_later(char type, const Line& line) const {
        // number minus the section's first number is the line's index in lines_; the lines
        // searched start just after it.
        auto after = lines_.subspan(line.number - lines_.front().number + 1);
        return std::ranges::find(after, type, &Line::type) != after.end();
    }

    // Of two lines in the wrong order, the one that stands alone is out of place: the one
    // line that was placed ahead of `line`, or else `line` itself.
    std::unexpected<Error> out_of_order(const Line& line, std::size_t slot) const {
        // A second line of a type that may not repeat is itself the misplaced one.
        if (filled_[slot] && !slots_[slot].repeats) return misplaced(line);
        auto ahead = placed_ | std::views::filter(
                                   [slot](const Placed& placed) { return placed.slot > slot; });
        auto first = ahead.begin();
        // After v= o= s= a=, a c= line has only a= placed ahead of it, so the a= line is reported.
        // With b= and a= both ahead, the c= line itself is reported.
        if (first != ahead.end() && std::next(first) == ahead.end()) return misplaced(*first->line);
        return misplaced(line);
    }

    std::span<const Slot> slots_;
    std::span<const Line> lines_;
    std::vector<bool> filled_;
    std::vector<Placed> placed_;
    std::size_t at_ = 0;
};

std::expected<void, Error> check_section(std::span<const Slot> slots, std::span<const Line> lines) {
    SectionOrder order(slots, lines);
    for (const auto& line : lines) {
        // Order is checked before the value, so a misplaced line reports its placement, not its
        // value.
        if (auto placed = order.place(line); !placed) return placed;
        if (!valid_sdp_value(line.type(), line.value()))
            return refuse(ErrorKind::unsupported_value, shown_line(line.text));
    }
    return order.finish();
}

// The session section, then each media section from its m= line on.
std::vector<std::span<const Line>> sections_of(std::span<const Line> lines) {
    std::vector<std::span<const Line>> sections;
    std::size_t start = 0;
    for (std::size_t end = 1; end <= lines.size(); ++end) {
        if (end == lines.size() || lines[end].type() == 'm') {
            sections.push_back(lines.subspan(start, end - start));
            start = end;
        }
    }
    return sections;
}

bool has_connection(std::span<const Line> section) {
    return std::ranges::find(section, 'c', &Line::type) != section.end();
}

std::expected<void, Error> check_order_and_values(const std::vector<std::string_view>& texts) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back({i + 1, texts[i]});
    const auto sections = sections_of(lines);
    // front() is the session section, since v= is always the first line.
    const bool session_connection = has_connection(sections.front());
    for (std::size_t media = 0; media < sections.size(); ++media) {
        // Section 0 takes the session order; every later section takes the media order.
        const auto slots = media == 0 ? std::span<const Slot>(session_slots) : media_slots;
        if (auto checked = check_section(slots, sections[media]); !checked) return checked;
        // The number in the message is the section's index, so the first media section is 1.
        if (media > 0 && !session_connection && !has_connection(sections[media]))
            return refuse(ErrorKind::missing_required_line,
                          "c= at session level or in media section " + std::to_string(media));
    }
    return {};
}

bool is_field_line(std::string_view line) {
    // A lower-case letter then '='; upper-case or digit types fail here, not as unknown types.
    return line.size() >= 2 && std::islower(static_cast<unsigned char>(line[0])) && line[1] == '=';
}

// What shows at once that a text is no session description at all.
std::expected<void, Error> check_outline(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_field_line(lines[i]))
            return refuse(ErrorKind::failed_to_parse_sdp,
                          "line " + std::to_string(i + 1) + " is not of the form <type>=<value>");
    }
    auto version = std::ranges::find_if(lines, [](auto line) { return line.starts_with("v="); });
    if (version == lines.end())
        return refuse(ErrorKind::missing_required_line, "v= as the first line");
    // v= present but not first is reported with its own one-based line number.
    if (version != lines.begin())
        return misplaced({static_cast<std::size_t>(version - lines.begin()) + 1, *version});
    if (*version != "v=0") return refuse(ErrorKind::unsupported_value, shown_line(*version));
    for (auto line : lines) {
        if (line.starts_with("m=")) return {};
    }
    return refuse(ErrorKind::missing_required_line, "m=");
}

}  // namespace

// Stripping every trailing CR and LF means text of only line ends splits into no lines at all, and
// is refused as missing v=.
std::expected<void, Error> check_sdp_syntax(std::string_view text) {
    // The last line break is optional; an empty last line is not a field.
    while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
    auto lines = split_sdp_lines(text);
    if (auto outline = check_outline(lines); !outline) return outline;
    return check_order_and_values(lines);
}

}  // namespace lintova::webrtc::detail
