#include "platform/shell/dispatcher.h"

#include "platform/shell/bridge.h"
#include "platform/shell/random_token.h"

namespace lintova::shell {

Dispatcher::Dispatcher(std::string invoke_key, std::unique_ptr<StateRegistry> state,
                       CommandHandler handler, CommandAuthority authority, std::string window_label)
    : invoke_key_(std::move(invoke_key)),
      state_(std::move(state)),
      handler_(std::move(handler)),
      authority_(std::move(authority)),
      window_label_(std::move(window_label)) {}

void Dispatcher::dispatch(std::string_view page_uri, std::string_view message_text,
                          Responder responder) {
    // Sub-frames never receive the bridge, so a wrong key also stops them.
    if (!is_app_uri(page_uri)) {
        responder.respond(std::unexpected("IPC call refused: the page is outside the application"));
        return;
    }
    // The key is checked before anything of the arguments is built.
    auto envelope = read_bridge_envelope(message_text);
    if (!envelope) {
        responder.respond(std::unexpected(envelope.error()));
        return;
    }
    if (!tokens_match(invoke_key_, envelope->key)) {
        responder.respond(std::unexpected("IPC call refused: invalid invoke key"));
        return;
    }
    auto payload = read_bridge_payload(message_text);
    if (!payload) {
        responder.respond(std::unexpected(payload.error()));
        return;
    }
    const Caller caller{
        {.local = true, .url = std::string(page_uri)}, window_label_, window_label_};
    switch (authority_.check(envelope->name, caller)) {
        case Verdict::refused:
            responder.respond(std::unexpected(not_allowed_text(envelope->name)));
            return;
        case Verdict::plugin_command:
            // The shell implements none of its plugin commands; the page needs none.
            responder.respond(std::unexpected(not_found_text(envelope->name)));
            return;
        case Verdict::to_handler:
            break;
    }
    CommandRequest request{std::move(envelope->name), std::move(*payload), *state_,
                           std::move(responder)};
    // Nothing may unwind into WebKit's C callback; the page still gets its one answer.
    try {
        if (!handler_ || !handler_(request))
            request.responder.respond(std::unexpected(not_found_text(request.name)));
    } catch (...) {
        request.responder.respond(std::unexpected("Command " + request.name + " failed"));
    }
}

}  // namespace lintova::shell
