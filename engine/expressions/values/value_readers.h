// Small readers the evaluator and the verifier use on value buffers: the
// numeric value of an integer, float or BCD buffer, and the normal forms of
// booleans (0 or 1) and comparison results (-1, 0 or 1).
#pragma once

#include <cstdint>

namespace vorlex {

// The value of a 16-bit, 32-bit, unsigned 16-bit or 64-bit integer, a float
// or a BCD value (as its fixed-point value with four decimals); 0 for every
// other type and for a BCD value that cannot be read.
long double ConvertToExtended(std::uint8_t DataType, const void* Buffer);
// The value of a 16-bit (sign-extended), unsigned 16-bit (zero-extended) or
// 32-bit integer, the low 32 bits of a 64-bit integer; 0 for every other
// type, floats and BCD included.
std::int32_t ConvertToInteger(std::uint8_t DataType, const void* Buffer);
// 0 and 1 stay; every other value becomes 1.
inline std::uint16_t VerifyWordBool(std::uint16_t Value) {
  return Value == 0 ? 0 : 1;
}
// -1 for a negative value, 0 for 0, 1 for a positive value.
std::int32_t VerifyCompareResult(std::int32_t Value);

}  // namespace vorlex
