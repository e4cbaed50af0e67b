// GUIDs for generated field values: 16 random bytes of version 4, written as
// "{8-4-4-4-12}" in upper-case hexadecimal (38 characters).
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

std::string OSCreateGUIDString();
// A random 32-bit value from the kernel's generator (ids a peer must not guess).
std::uint32_t OSRandom32();

}  // namespace vorlex
