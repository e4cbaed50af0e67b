/*
 * Moves operator values in and out of node value buffers and applies the range rules on the way.
 * The integer writers keep the low bytes, while the float and fixed-point writers check the value
 * first, so a throw leaves the result's data as it was. DivideRounded works in 128 bits; WriteCurr
 * is where such values narrow to 64.
 */
#include "engine/expressions/operators/operand_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/expressions/tree/node_value.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/expressions/values/value_readers.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::operand_values {

std::string_view TextOf(const TExpToken& Token) {
  return NodeText(Token);
}

TCurrency CurrOf(const TExpToken& Token) {
  if (NodeValueBytes(Token, sizeof(TBCD)) == nullptr) return 0;
  return TBCDToCurr(BCDFromBytes(Token.ValueData));
}

void WriteInt16(TExpToken& Result, std::uint64_t Value) {
  WriteNodeValue(Result, Value, 2);
}

void WriteInt32(TExpToken& Result, std::uint64_t Value) {
  WriteNodeValue(Result, Value, 4);
}

void WriteInt64(TExpToken& Result, std::uint64_t Value) {
  WriteNodeValue(Result, Value, 8);
}

void WriteFloat(TExpToken& Result, long double Value, std::initializer_list<long double> Operands) {
  const double Stored = static_cast<double>(Value);
  if (std::isnan(Stored)) {
    // A NaN that came in with an operand passes through; one made by the operation itself, such as
    // infinity minus infinity, throws.
    if (std::none_of(Operands.begin(), Operands.end(),
                     [](long double Operand) { return std::isnan(Operand); }))
      throw std::domain_error("Invalid floating point operation");
  } else if (std::isinf(Stored)) {
    if (std::all_of(Operands.begin(), Operands.end(),
                    [](long double Operand) { return std::isfinite(Operand); }))
      throw std::overflow_error("Floating point overflow");
  }
  WriteNodeValue(Result, std::bit_cast<std::uint64_t>(Stored), 8);
}

void WriteCurr(TExpToken& Result, TWideInt Value, std::uint8_t Scale) {
  // Tested before the cast to TCurrency, which would drop the high bits unnoticed.
  if (Value < std::numeric_limits<TCurrency>::min() ||
      Value > std::numeric_limits<TCurrency>::max())
    throw std::overflow_error("Fixed-point overflow");
  TBCD Stored;
  if (!CurrToTBCD(static_cast<TCurrency>(Value), Scale, Stored))
    throw std::overflow_error("Fixed-point overflow");
  if (NodeValueBytes(Result, sizeof(TBCD)) != nullptr) BCDToBytes(Stored, Result.ValueData);
}

void SetNullZeroed(TExpToken& Result) {
  SetNodeNullZeroed(Result);
}

TWideInt DivideRounded(TWideInt Numerator, TWideInt Denominator) {
  TWideInt Quotient = Numerator / Denominator;
  const TWideInt Remainder = Numerator % Denominator;
  if (Remainder == 0) return Quotient;
  // Doubling the remainder finds ties without fractions: 5 / 2 is a tie and keeps the even 2, 7 /
  // 2 is a tie and moves from 3 to 4.
  const TWideInt Twice = 2 * (Remainder < 0 ? -Remainder : Remainder);
  const TWideInt Divisor = Denominator < 0 ? -Denominator : Denominator;
  // The direction comes from the operands because a quotient cut to 0 has lost its sign: -3 / 4
  // starts as 0 and becomes -1.
  if (Twice > Divisor || (Twice == Divisor && Quotient % 2 != 0))
    Quotient += ((Numerator < 0) != (Denominator < 0)) ? -1 : 1;
  return Quotient;
}

}  // namespace vorlex::operand_values
