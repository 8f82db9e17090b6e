#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/command.h"
#include "platform/shell/state_registry.h"

namespace lintova::shell {

// Checks each page request before any handler sees it, then hands it to the handler.
class Dispatcher {
  public:
    Dispatcher(std::string invoke_key, std::unique_ptr<StateRegistry> state,
               CommandHandler handler);

    // page_uri is the web view's current address; message_text is what the bridge posted.
    // The responder gets exactly one answer.
    void dispatch(std::string_view page_uri, std::string_view message_text, Responder responder);

  private:
    std::string invoke_key_;
    std::unique_ptr<StateRegistry> state_;
    CommandHandler handler_;
};

}  // namespace lintova::shell
