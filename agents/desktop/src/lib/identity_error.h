#pragma once

#include <string>
#include <system_error>

namespace lintova {

// Why the device identity could not be loaded, created or saved. The caller shows every kind
// with one message; the detail is kept for diagnosis only.
struct IdentityError {
    enum class Kind { InvalidKey, Io, Json };

    Kind kind;
    std::error_code system_error;  // set for Io
    std::string json_error;        // set for Json

    static IdentityError invalid_key() { return {Kind::InvalidKey, {}, {}}; }
    static IdentityError io(std::error_code error) { return {Kind::Io, error, {}}; }
    static IdentityError json(std::string error) { return {Kind::Json, {}, std::move(error)}; }
};

}  // namespace lintova
