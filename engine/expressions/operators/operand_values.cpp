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

namespace {

using namespace value_bytes;

// Reading a value that is not there gives zero, like a NULL's zeroed data.
std::uint64_t ReadRaw(const TExpToken& Token, std::size_t Count) {
  const unsigned char* Bytes = NodeValueBytes(Token, Count);
  return Bytes != nullptr ? ReadUnsigned(Bytes, Count) : 0;
}

std::int64_t ReadRawSigned(const TExpToken& Token, std::size_t Count) {
  const unsigned char* Bytes = NodeValueBytes(Token, Count);
  return Bytes != nullptr ? ReadSigned(Bytes, Count) : 0;
}

void WriteRaw(TExpToken& Result, std::uint64_t Value, std::size_t Count) {
  WriteNodeValue(Result, Value, Count);
}

}  // namespace

TValueClass ClassOf(std::uint8_t DataType) {
  switch (DataType) {
    case 0:
      return TValueClass::Untyped;
    case VORLEX_TYPE_ZSTRING:
    case VORLEX_TYPE_BLOB:
      return TValueClass::String;
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      return TValueClass::Integer;
    case VORLEX_TYPE_FLOAT:
      return TValueClass::Float;
    case VORLEX_TYPE_BCD:
      return TValueClass::BCD;
    case VORLEX_TYPE_DATE:
      return TValueClass::Date;
    case VORLEX_TYPE_TIME:
      return TValueClass::Time;
    case VORLEX_TYPE_TIMESTAMP:
      return TValueClass::TimeStamp;
    case VORLEX_TYPE_BOOL:
      return TValueClass::Boolean;
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return TValueClass::Bytes;
    default:
      return TValueClass::Other;
  }
}

std::string_view TextOf(const TExpToken& Token) {
  return NodeText(Token);
}

std::uint16_t WordOf(const TExpToken& Token) {
  return static_cast<std::uint16_t>(ReadRaw(Token, 2));
}

std::int64_t IntegerOf(const TExpToken& Token) {
  switch (Token.DataType) {
    case VORLEX_TYPE_INT16:
      return ReadRawSigned(Token, 2);
    case VORLEX_TYPE_UINT16:
      return static_cast<std::int64_t>(ReadRaw(Token, 2));
    case VORLEX_TYPE_INT32:
      return ReadRawSigned(Token, 4);
    case VORLEX_TYPE_INT64:
      return ReadRawSigned(Token, 8);
    default:
      return 0;
  }
}

std::int32_t Int32Of(const TExpToken& Token) {
  return static_cast<std::int32_t>(ReadRawSigned(Token, 4));
}

double DoubleOf(const TExpToken& Token) {
  return std::bit_cast<double>(ReadRaw(Token, 8));
}

TCurrency CurrOf(const TExpToken& Token) {
  if (NodeValueBytes(Token, sizeof(TBCD)) == nullptr) return 0;
  return TBCDToCurr(BCDFromBytes(Token.ValueData));
}

long double ExtendedOf(const TExpToken& Token) {
  switch (ClassOf(Token)) {
    case TValueClass::Integer:
      return static_cast<long double>(IntegerOf(Token));
    case TValueClass::Float:
      return DoubleOf(Token);
    case TValueClass::BCD:
      return static_cast<long double>(CurrOf(Token)) / CurrencyScale;
    default:
      return 0;
  }
}

void WriteWord(TExpToken& Result, std::uint16_t Value) {
  WriteRaw(Result, Value, 2);
}

void WriteBool(TExpToken& Result, bool Value) {
  WriteWord(Result, Value ? 0xFFFF : 0);
}

void WriteInt16(TExpToken& Result, std::uint64_t Value) {
  WriteRaw(Result, Value, 2);
}

void WriteInt32(TExpToken& Result, std::uint64_t Value) {
  WriteRaw(Result, Value, 4);
}

void WriteInt64(TExpToken& Result, std::uint64_t Value) {
  WriteRaw(Result, Value, 8);
}

void WriteFloat(TExpToken& Result, long double Value, std::initializer_list<long double> Operands) {
  const double Stored = static_cast<double>(Value);
  if (std::isnan(Stored)) {
    if (std::none_of(Operands.begin(), Operands.end(),
                     [](long double Operand) { return std::isnan(Operand); }))
      throw std::domain_error("Invalid floating point operation");
  } else if (std::isinf(Stored)) {
    if (std::all_of(Operands.begin(), Operands.end(),
                    [](long double Operand) { return std::isfinite(Operand); }))
      throw std::overflow_error("Floating point overflow");
  }
  WriteRaw(Result, std::bit_cast<std::uint64_t>(Stored), 8);
}

void WriteCurr(TExpToken& Result, TWideInt Value, std::uint8_t Scale) {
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

TBooleanResultGuard::~TBooleanResultGuard() {
  if (FResult.DataType == VORLEX_TYPE_BOOL && FResult.ValueData != nullptr)
    WriteWord(FResult, VerifyWordBool(WordOf(FResult)));
}

TWideInt DivideRounded(TWideInt Numerator, TWideInt Denominator) {
  TWideInt Quotient = Numerator / Denominator;
  const TWideInt Remainder = Numerator % Denominator;
  if (Remainder == 0) return Quotient;
  const TWideInt Twice = 2 * (Remainder < 0 ? -Remainder : Remainder);
  const TWideInt Divisor = Denominator < 0 ? -Denominator : Denominator;
  if (Twice > Divisor || (Twice == Divisor && Quotient % 2 != 0))
    Quotient += ((Numerator < 0) != (Denominator < 0)) ? -1 : 1;
  return Quotient;
}

}  // namespace vorlex::operand_values
