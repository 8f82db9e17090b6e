/*
 * Checks an answer against its offer by reducing each text to an Outline: its a=ice-ufrag lines
 * and, for each media section, its kind, port, direction and DTLS setup role. Sections are paired
 * by position. Only offered sections with a nonzero port that send are checked. The first
 * disagreement found becomes a protocol_error naming the media kind and index.
 */
#include "platform/webrtc/session_description_answer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/webrtc/session_description_lines.h"

namespace lintova::webrtc::detail {
namespace {

// The only a= attributes taken as a direction; any other a= line leaves the direction alone.
constexpr std::string_view directions[] = {"sendrecv", "sendonly", "recvonly", "inactive"};

// What an offer and its answer must agree on, per media section; a media section takes the
// session's direction and DTLS role where it names none of its own.
struct MediaSection {
    std::string_view kind;
    std::string_view port;
    // Used when neither the session nor the section names a direction.
    std::string_view direction = "sendrecv";
    std::optional<std::string_view> setup;

    bool sends() const { return direction == "sendrecv" || direction == "sendonly"; }
    bool receives() const { return direction == "sendrecv" || direction == "recvonly"; }
};

struct Outline {
    std::vector<std::string_view> ice_users;
    std::vector<MediaSection> media;
};

// Returns the field at `index` of a space-separated value, cut at the next space or '/'. For
// "video 9 UDP/TLS/RTP/SAVPF 96", field 0 is "video" and field 1 is "9", and "9/2" would also give
// "9". Too few fields give an empty view.
std::string_view field(std::string_view text, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        auto space = text.find(' ');
        if (space == std::string_view::npos) return {};
        text.remove_prefix(space + 1);
    }
    return text.substr(0, text.find_first_of(" /"));
}

Outline outline_of(std::string_view sdp) {
    Outline outline;
    MediaSection session;
    // Lines before the first m= fill the session defaults; lines after it fill the last media
    // section.
    auto section = [&]() -> MediaSection& {
        return outline.media.empty() ? session : outline.media.back();
    };
    for (auto line : split_sdp_lines(sdp)) {
        if (line.starts_with("a=ice-ufrag:")) {
            // The whole line is kept, prefix included, since two outlines are only compared line
            // for line.
            outline.ice_users.push_back(line);
        } else if (line.starts_with("m=")) {
            auto value = line.substr(2);
            // The section starts from the session direction and setup read so far; its own lines
            // then override them.
            outline.media.push_back({.kind = field(value, 0),
                                     .port = field(value, 1),
                                     .direction = session.direction,
                                     .setup = session.setup});
        } else if (line.starts_with("a=setup:")) {
            // A later a=setup: in the same section replaces an earlier one.
            section().setup = line.substr(8);
        } else if (line.starts_with("a=") && std::ranges::count(directions, line.substr(2)) > 0) {
            section().direction = line.substr(2);
        }
    }
    return outline;
}

std::unexpected<Error> refuse(std::string detail) {
    return std::unexpected(Error{ErrorKind::protocol_error, std::move(detail)});
}

// ICE user names are random per agent: the other side never takes the same one.
bool shares_an_ice_user(const Outline& one, const Outline& other) {
    // A single identical a=ice-ufrag line is enough to count as the same text.
    return std::ranges::any_of(one.ice_users, [&](std::string_view user) {
        return std::ranges::count(other.ice_users, user) > 0;
    });
}

}  // namespace

std::expected<void, Error> check_answer_to_offer(std::string_view offer_text,
                                                 std::string_view answer_text) {
    const auto offer = outline_of(offer_text);
    const auto answer = outline_of(answer_text);
    if (shares_an_ice_user(answer, offer))
        return refuse("the answer is this connection's own offer (it has the offer's a=ice-ufrag)");
    // Sections beyond the shorter list are not compared.
    for (std::size_t i = 0; i < std::min(offer.media.size(), answer.media.size()); ++i) {
        const auto& offered = offer.media[i];
        const auto& answered = answer.media[i];
        // A declined or receive-only offered section puts no demand on the answer.
        if (offered.port == "0" || !offered.sends()) continue;
        const auto where = std::string(offered.kind) + " in media " + std::to_string(i);
        if (answered.port == "0")
            return refuse("the remote peer declined the " + where + " (port 0)");
        if (answered.direction == "inactive")
            return refuse("the remote peer declined the " + where + " (a=inactive)");
        // For example, an offered sendrecv section answered with a=sendonly is refused, while
        // recvonly or sendrecv pass.
        if (!answered.receives())
            return refuse("the answer would not receive the " + where +
                          " (a=" + std::string(answered.direction) + ")");
        // RFC 5763: the offerer says actpass, the answerer picks a side.
        if (answered.setup && answered.setup != "active" && answered.setup != "passive")
            return refuse("the answer's DTLS role for the " + where + " is " +
                          shown_line("a=setup:" + std::string(*answered.setup)) +
                          ", not active or passive");
    }
    return {};
}

}  // namespace lintova::webrtc::detail
