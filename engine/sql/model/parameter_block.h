// A native parameter block as a caller hands it to a statement: a count,
// that many field definitions and one data buffer holding, at each
// definition's offset, a null-flag byte (1 = a value is present) followed by
// the value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

struct TFieldDefinition;

// Most parameters a block holds.
inline constexpr int MaxStatementParameters = 1023;

struct TStatementParameters {
  std::uint16_t Count = 0;
  const TFieldDefinition* Definitions = nullptr;  // Count records
  const char* Buffer = nullptr;
  std::size_t BufferSize = 0;
};

}  // namespace vorlex
