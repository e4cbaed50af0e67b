// How the operators see the values of their operand nodes: the value class of
// a data type, readers of integers, floats, fixed-point and text out of a
// node's value buffer, and writers of results that apply the engine's overflow
// rules (integers wrap; floats and fixed-point values beyond range throw).
// Reads and writes stay inside the node's value buffer: a node whose buffer
// is too small for the value (one released by a data size of 0) reads as
// zero and takes no write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/literals/number_text.h"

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

TValueClass ClassOf(std::uint8_t DataType);
inline TValueClass ClassOf(const TExpToken& Token) {
  return ClassOf(Token.DataType);
}
inline bool IsNumeric(TValueClass Class) {
  return Class == TValueClass::Integer || Class == TValueClass::Float || Class == TValueClass::BCD;
}

// The NUL-terminated text of the node, never read beyond its value buffer.
std::string_view TextOf(const TExpToken& Token);
// The 16-bit data word (booleans, AND, OR, NOT).
std::uint16_t WordOf(const TExpToken& Token);
// An integer operand: 16, 32 or 64 bits signed, type 12 zero-extended.
std::int64_t IntegerOf(const TExpToken& Token);
// A 32-bit value (date day number, time milliseconds).
std::int32_t Int32Of(const TExpToken& Token);
// A 64-bit float (float, timestamp).
double DoubleOf(const TExpToken& Token);
// A BCD operand as fixed-point; throws std::overflow_error beyond that range.
TCurrency CurrOf(const TExpToken& Token);
// An integer, float or BCD operand (BCD as value / 10,000).
long double ExtendedOf(const TExpToken& Token);

inline bool Is64Bit(const TExpToken& Token) {
  return Token.DataType == 18;
}

// Writers into the result's value buffer.
void WriteWord(TExpToken& Result, std::uint16_t Value);
void WriteBool(TExpToken& Result, bool Value);            // 0xFFFF or 0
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
  ~TBooleanResultGuard();
  TBooleanResultGuard(const TBooleanResultGuard&) = delete;
  TBooleanResultGuard& operator=(const TBooleanResultGuard&) = delete;

 private:
  TExpToken& FResult;
};

// Numerator / Denominator rounded to the nearest whole number, halves to
// even. Denominator must not be 0.
TWideInt DivideRounded(TWideInt Numerator, TWideInt Denominator);

}  // namespace vorlex::operand_values
