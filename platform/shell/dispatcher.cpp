#include "platform/shell/dispatcher.h"

#include "platform/shell/bridge.h"
#include "platform/shell/invoke_key.h"

namespace lintova::shell {

Dispatcher::Dispatcher(std::string invoke_key, std::unique_ptr<StateRegistry> state,
                       CommandHandler handler)
    : invoke_key_(std::move(invoke_key)), state_(std::move(state)), handler_(std::move(handler)) {}

void Dispatcher::dispatch(std::string_view page_uri, std::string_view message_text,
                          Responder responder) {
    // Sub-frames never receive the bridge, so a wrong key also stops them.
    if (!is_app_uri(page_uri)) {
        responder.respond(std::unexpected("IPC call refused: the page is outside the application"));
        return;
    }
    auto message = parse_bridge_message(message_text);
    if (!message) {
        responder.respond(std::unexpected(message.error()));
        return;
    }
    if (!invoke_key_matches(invoke_key_, message->key)) {
        responder.respond(std::unexpected("IPC call refused: invalid invoke key"));
        return;
    }
    CommandRequest request{std::move(message->name), std::move(message->payload), *state_,
                           std::move(responder)};
    if (!handler_ || !handler_(request)) {
        request.responder.respond(std::unexpected("Command " + request.name + " not found"));
    }
}

}  // namespace lintova::shell
