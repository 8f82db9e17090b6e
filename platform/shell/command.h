#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/value.h"
#include "platform/shell/state_registry.h"

namespace lintova::shell {

// What the page sent as a command's arguments: parsed JSON, or a raw bytes payload.
using RawBytes = std::vector<std::uint8_t>;
using Payload = std::variant<json::Value, RawBytes>;

// One answer to the page: the result as JSON text (the promise resolves with it) or a
// message text (the promise rejects with it as a string).
using Answer = std::expected<std::string, std::string>;

// Carries exactly one answer back to the page; later answers are dropped, so a handler
// cannot resolve one promise twice.
class Responder {
  public:
    using Sink = std::function<void(Answer)>;

    explicit Responder(Sink sink) : sink_(std::move(sink)) {}

    void respond(Answer answer) {
        if (!sink_) return;
        auto sink = std::move(sink_);
        sink_ = nullptr;
        sink(std::move(answer));
    }
    bool answered() const { return !sink_; }

  private:
    Sink sink_;
};

// One request of the page for a command of the application, after the shell's checks.
struct CommandRequest {
    std::string name;
    Payload payload;
    StateRegistry& state;
    Responder responder;
};

// Returns true when it took the request (and answered it); false leaves the answer to the
// shell, which rejects the call as not found.
using CommandHandler = std::function<bool(CommandRequest&)>;

}  // namespace lintova::shell
