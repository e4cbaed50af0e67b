// GUIDs for generated field values: 16 random bytes of version 4, written as
// "{8-4-4-4-12}" in upper-case hexadecimal (38 characters).
#pragma once

#include <string>

namespace vorlex {

std::string OSCreateGUIDString();

}  // namespace vorlex
