// Which literal of a field definition a text or expression is: its default,
// its minimum or its maximum. The SQL engine reads them from column
// definitions and the cursor checks values against the limits.
// Persistent: the numbers are part of the engine's interface.
#pragma once

#include <cstdint>

namespace vorlex {

enum TFieldExpressionType : std::uint8_t {
  feDefault = 0,
  feMinimum = 1,  // fails a value below the limit
  feMaximum = 2,  // fails a value above the limit
};

}  // namespace vorlex
