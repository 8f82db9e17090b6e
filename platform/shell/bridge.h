#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/shell/command.h"

namespace lintova::shell {

// Pages are served as lintova://localhost/<path>, a real origin that 'self' matches.
inline constexpr std::string_view kScheme = "lintova";
inline constexpr std::string_view kOrigin = "lintova://localhost";
// The script message channel the bridge posts to.
inline constexpr std::string_view kChannel = "lintova";

// What is injected into the top frame at document start: the page API script applied to
// the key, so the key lives only in the bridge's closure.
std::string bridge_script(std::string_view page_api, std::string_view invoke_key);

// True for addresses under the application's origin.
bool is_app_uri(std::string_view uri);

// What decides whether a message the bridge posts is heard at all.
struct BridgeEnvelope {
    std::string key;
    std::string name;
};

// Reads only the invoke key and the command name of the text the bridge posts, building
// nothing of the arguments, so a message is judged by its key whatever they hold. Anything
// else is refused with a description.
std::expected<BridgeEnvelope, std::string> read_bridge_envelope(std::string_view text);

// Reads the arguments of a message whose envelope has passed, within a size and a nesting
// limit that no real call comes near.
std::expected<Payload, std::string> read_bridge_payload(std::string_view text);

// The reply the bridge unwraps: resolves with the value or rejects with the message string.
std::string answer_envelope(const Answer& answer);

}  // namespace lintova::shell
