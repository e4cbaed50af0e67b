// Reading the stored numbers of filter constants: which types are integers
// and the value of an integer, widened to 64 bits. Shared by the narrowing
// rules and their exactness test.
#pragma once

#include <cstdint>

#include "engine/expressions/values/value_bytes.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::constant_values {

inline bool IsIntegerType(std::uint8_t Type) {
  return Type == VORLEX_TYPE_INT16 || Type == VORLEX_TYPE_INT32 || Type == VORLEX_TYPE_UINT16 ||
         Type == VORLEX_TYPE_INT64;
}

// The integer stored at Value (little-endian; unsigned 16-bit zero-extended).
inline std::int64_t IntegerOf(std::uint8_t Type, const void* Value) {
  const auto* Bytes = static_cast<const unsigned char*>(Value);
  switch (Type) {
    case VORLEX_TYPE_INT16:
      return value_bytes::ReadSigned(Bytes, 2);
    case VORLEX_TYPE_UINT16:
      return static_cast<std::int64_t>(value_bytes::ReadUnsigned(Bytes, 2));
    case VORLEX_TYPE_INT32:
      return value_bytes::ReadSigned(Bytes, 4);
    default:
      return value_bytes::ReadSigned(Bytes, 8);
  }
}

inline double DoubleOf(const void* Value) {
  return value_bytes::ReadDouble(static_cast<const unsigned char*>(Value));
}

}  // namespace vorlex::constant_values
