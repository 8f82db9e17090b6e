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

// The page API script: a function expression that takes the invoke key and defines the
// global bridge object window.__LINTOVA__ with core.invoke(name, args).
std::string_view page_api_script();

// What is injected into the top frame at document start: the page API applied to the key,
// so the key lives only in the bridge's closure.
std::string bridge_script(std::string_view invoke_key);

// True for addresses under the application's origin.
bool is_app_uri(std::string_view uri);

struct BridgeMessage {
    std::string key;
    std::string name;
    Payload payload;
};

// Reads the text the bridge posts; anything else is refused with a description.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

// The reply the bridge unwraps: resolves with the value or rejects with the message string.
std::string answer_envelope(const Answer& answer);

}  // namespace lintova::shell
