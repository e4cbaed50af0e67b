// How the operators see the values of their operand nodes: the value class of
// a data type, readers of integers, floats, fixed-point and text out of a
// node's value buffer, and writers of results that apply the engine's overflow
// rules (integers wrap; floats and fixed-point values beyond range throw).
// Reads and writes stay inside the node's value buffer: a node whose buffer
// is too small for the value (one released by a data size of 0) reads as
// zero and takes no write.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/node_value.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/expressions/values/value_readers.h"
#include "engine/foundation/literals/number_text.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::operand_values {

// Exact arithmetic on fixed-point values (the value x 10,000) and their
// products before they are brought back into 64 bits.
__extension__ typedef __int128 TWideInt;

enum class TValueClass : std::uint8_t {
  Untyped,    // 0: the NULL literal
  String,     // 1 string, 3 BLOB (memo)
  Integer,    // 5, 6, 12, 18
  Float,      // 7
  BCD,        // 8
  Date,       // 2
  Time,       // 10
  TimeStamp,  // 11
  Boolean,    // 4
  Bytes,      // 9, 15
  Other
};

// Inline, with the readers and writers below: the operators ask for every
// operand of every record a filter judges.
inline TValueClass ClassOf(std::uint8_t DataType) {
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
inline TValueClass ClassOf(const TExpToken& Token) {
  return ClassOf(Token.DataType);
}
inline bool IsNumeric(TValueClass Class) {
  return Class == TValueClass::Integer || Class == TValueClass::Float || Class == TValueClass::BCD;
}

// The NUL-terminated text of the node, never read beyond its value buffer.
std::string_view TextOf(const TExpToken& Token);
// The first Count bytes of the value, unsigned or sign-extended; zero when
// the buffer holds fewer (like a NULL's zeroed data).
inline std::uint64_t ReadRaw(const TExpToken& Token, std::size_t Count) {
  const unsigned char* Bytes = NodeValueBytes(Token, Count);
  return Bytes != nullptr ? value_bytes::ReadUnsigned(Bytes, Count) : 0;
}
inline std::int64_t ReadRawSigned(const TExpToken& Token, std::size_t Count) {
  const unsigned char* Bytes = NodeValueBytes(Token, Count);
  return Bytes != nullptr ? value_bytes::ReadSigned(Bytes, Count) : 0;
}
// The 16-bit data word (booleans, AND, OR, NOT).
inline std::uint16_t WordOf(const TExpToken& Token) {
  return static_cast<std::uint16_t>(ReadRaw(Token, 2));
}
// An integer operand: 16, 32 or 64 bits signed, type 12 zero-extended.
inline std::int64_t IntegerOf(const TExpToken& Token) {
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
// A 32-bit value (date day number, time milliseconds).
inline std::int32_t Int32Of(const TExpToken& Token) {
  return static_cast<std::int32_t>(ReadRawSigned(Token, 4));
}
// A 64-bit float (float, timestamp).
inline double DoubleOf(const TExpToken& Token) {
  return std::bit_cast<double>(ReadRaw(Token, 8));
}
// A BCD operand as fixed-point; throws std::overflow_error beyond that range.
TCurrency CurrOf(const TExpToken& Token);
// An integer, float or BCD operand (BCD as value / 10,000).
inline long double ExtendedOf(const TExpToken& Token) {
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

inline bool Is64Bit(const TExpToken& Token) {
  return Token.DataType == 18;
}

// Writers into the result's value buffer.
inline void WriteWord(TExpToken& Result, std::uint16_t Value) {
  WriteNodeValue(Result, Value, 2);
}
inline void WriteBool(TExpToken& Result, bool Value) {  // 0xFFFF or 0
  WriteWord(Result, Value ? 0xFFFF : 0);
}
void WriteInt16(TExpToken& Result, std::uint64_t Value);  // low 16 bits
void WriteInt32(TExpToken& Result, std::uint64_t Value);  // low 32 bits
void WriteInt64(TExpToken& Result, std::uint64_t Value);
// Stores Value as a 64-bit float. A result that is infinite although every
// operand was finite throws std::overflow_error; a NaN from operands that
// were not NaN throws std::domain_error.
void WriteFloat(TExpToken& Result, long double Value, std::initializer_list<long double> Operands);
// Stores a fixed-point result as BCD with the decimals; a value beyond the
// 64-bit fixed-point range, or one the BCD form cannot hold, throws
// std::overflow_error.
void WriteCurr(TExpToken& Result, TWideInt Value, std::uint8_t Scale);
// Sets the NULL flag and zeroes the result's DataSize bytes.
void SetNullZeroed(TExpToken& Result);

// Normalises a boolean result to 0 or 1 when it goes out of scope, so every
// exit of an operator (including one that wrote nothing) leaves 0 or 1.
class TBooleanResultGuard {
 public:
  explicit TBooleanResultGuard(TExpToken& Result) : FResult(Result) {}
  ~TBooleanResultGuard() {
    if (FResult.DataType == VORLEX_TYPE_BOOL && FResult.ValueData != nullptr)
      WriteWord(FResult, VerifyWordBool(WordOf(FResult)));
  }
  TBooleanResultGuard(const TBooleanResultGuard&) = delete;
  TBooleanResultGuard& operator=(const TBooleanResultGuard&) = delete;

 private:
  TExpToken& FResult;
};

// Numerator / Denominator rounded to the nearest whole number, halves to
// even. Denominator must not be 0.
TWideInt DivideRounded(TWideInt Numerator, TWideInt Denominator);

}  // namespace vorlex::operand_values
