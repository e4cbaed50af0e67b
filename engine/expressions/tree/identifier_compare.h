// Case-insensitive equality of names and keywords (column names, SQL words)
// under the engine's fixed Windows-1252 case map.
#pragma once

#include <string_view>

namespace vorlex {

bool SameIdentifier(std::string_view A, std::string_view B);

}  // namespace vorlex
