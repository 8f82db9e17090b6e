#pragma once

#include <string>

#include "src/main/breakable_slot.h"
#include "src/native_stream/native_stream.h"

namespace lintova {

// The open support session. Commands copy it out under the lock and work on the copy.
struct Session {
    std::string server;  // normalised origin: starts with "https://", never ends with "/"
    std::string code;
    std::string public_key;
};

// Registered once, empty, before the window exists; lives until the process ends.
struct AppState {
    BreakableSlot<Session> session;
    BreakableSlot<native_stream::NativeStream> native;
};

}  // namespace lintova
