#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lintova {

// Four symbols, "-", four symbols, from an alphabet without I, O, 0 and 1.
std::string generate_remote_id();
// Each byte's low five bits choose its symbol.
std::string remote_id_from_bytes(const std::array<std::uint8_t, 8>& bytes);

// A random (version 4) UUID in lowercase hyphenated hexadecimal.
std::string generate_device_id();
std::string device_id_from_bytes(std::array<std::uint8_t, 16> bytes);

}  // namespace lintova
