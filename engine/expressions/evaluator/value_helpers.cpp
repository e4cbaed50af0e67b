// Small shared helpers of the evaluator: argument access, and the text and
// writers of values over the node's own value access.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/expressions/tree/node_value.h"
#include "engine/expressions/values/value_bytes.h"

namespace vorlex::evaluator {

// Gives the evaluator's functions checked access to a call's arguments and typed ways to store a
// result in a node. The integer, double and boolean writers all end in WriteNodeValue, which gets
// the value's bits and a byte count. For text, EnsureDataSize sets the size and makes room before
// the characters are written, and TerminateText closes the buffer afterwards. JoinedSize and
// TruncToInt64 test the range before they narrow a number.
TExpToken& Argument(const TExpToken& Token, int Index) {
  // Index counts from 1, so 1 reads Arguments[0]; an empty slot throws just like an index out of
  // range.
  if (Index < 1 || Index > static_cast<int>(Token.Arguments.size()) ||
      Token.Arguments[static_cast<std::size_t>(Index - 1)] == nullptr)
    throw std::out_of_range("expression function argument missing");
  return *Token.Arguments[static_cast<std::size_t>(Index - 1)];
}

int ArgumentCount(const TExpToken& Token) {
  return static_cast<int>(Token.Arguments.size());
}

std::string_view TextOf(const TExpToken& Token) {
  return NodeText(Token);
}

// The cast to the unsigned type of the same width keeps sign bits out of the upper bytes: -1 is
// passed on as 65,535.
void WriteInt16(TExpToken& Token, std::int16_t Value) {
  WriteNodeValue(Token, static_cast<std::uint16_t>(Value), 2);
}
void WriteInt32(TExpToken& Token, std::int32_t Value) {
  WriteNodeValue(Token, static_cast<std::uint32_t>(Value), 4);
}
void WriteInt64(TExpToken& Token, std::int64_t Value) {
  WriteNodeValue(Token, static_cast<std::uint64_t>(Value), 8);
}
void WriteWord(TExpToken& Token, std::uint16_t Value) {
  WriteNodeValue(Token, Value, 2);
}
void WriteDouble(TExpToken& Token, double Value) {
  WriteNodeValue(Token, std::bit_cast<std::uint64_t>(Value), 8);
}
void WriteBool(TExpToken& Token, bool Value) {
  WriteWord(Token, Value ? 1 : 0);
}

void EnsureDataSize(TExpToken& Token, std::int32_t Size) {
  if (Size <= 0) {
    // A value buffer is never freed by an evaluation.
    Token.DataSize = 0;
    return;
  }
  Token.SetDataSize(Size);
  // The buffer is only resized upward, so a shorter result reuses the room it finds.
  if (Token.ValueBufferSize < Size) Token.ResizeValueBuffer(Size);
}

// A text as long as the buffer has no room for its terminator and gives up its last character.
void TerminateText(TExpToken& Token) {
  if (Token.ValueBufferSize > 0 &&
      TextOf(Token).size() == static_cast<std::size_t>(Token.ValueBufferSize))
    Token.ValueData[Token.ValueBufferSize - 1] = '\0';
}

std::int32_t JoinedSize(const TExpToken& First, const TExpToken& Second) {
  // Both sizes count a terminator and the result needs one: 3 and 4 give 6. The sum is taken in 64
  // bits so that it cannot wrap before the test.
  const std::int64_t Size = static_cast<std::int64_t>(First.DataSize) + Second.DataSize - 1;
  if (Size > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("string function result too long");
  return static_cast<std::int32_t>(Size);
}

void ZeroValue(TExpToken& Token) {
  ZeroNodeValue(Token);
}

void SetNullZeroed(TExpToken& Token) {
  SetNodeNullZeroed(Token);
}

std::int64_t TruncToInt64(long double Value) {
  if (std::isnan(Value)) return 0;
  constexpr long double Limit = 9223372036854775808.0L;  // 2^63
  // 2^63 itself does not fit and is bounded, while -2^63 does fit, hence >= here and < below.
  if (Value >= Limit) return std::numeric_limits<std::int64_t>::max();
  if (Value < -Limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::truncl(Value));
}

}  // namespace vorlex::evaluator
