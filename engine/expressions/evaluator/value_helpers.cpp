// Small shared helpers of the evaluator: argument access, the text of a value
// and the little-endian writers of results.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/expressions/values/value_bytes.h"

namespace vorlex::evaluator {

namespace {

unsigned char* Bytes(TExpToken& Token) {
  return reinterpret_cast<unsigned char*>(Token.ValueData);
}

}  // namespace

TExpToken& Argument(const TExpToken& Token, int Index) {
  if (Index < 1 || Index > static_cast<int>(Token.Arguments.size()) ||
      Token.Arguments[static_cast<std::size_t>(Index - 1)] == nullptr)
    throw std::out_of_range("expression function argument missing");
  return *Token.Arguments[static_cast<std::size_t>(Index - 1)];
}

int ArgumentCount(const TExpToken& Token) {
  return static_cast<int>(Token.Arguments.size());
}

std::string_view TextOf(const TExpToken& Token) {
  if (Token.ValueData == nullptr || Token.ValueBufferSize <= 0) return {};
  const std::size_t Room = static_cast<std::size_t>(Token.ValueBufferSize);
  const void* End = std::memchr(Token.ValueData, 0, Room);
  const std::size_t Length =
      End == nullptr ? Room
                     : static_cast<std::size_t>(static_cast<const char*>(End) - Token.ValueData);
  return {Token.ValueData, Length};
}

void WriteInt16(TExpToken& Token, std::int16_t Value) {
  value_bytes::WriteUnsigned(Bytes(Token), static_cast<std::uint16_t>(Value), 2);
}
void WriteInt32(TExpToken& Token, std::int32_t Value) {
  value_bytes::WriteUnsigned(Bytes(Token), static_cast<std::uint32_t>(Value), 4);
}
void WriteInt64(TExpToken& Token, std::int64_t Value) {
  value_bytes::WriteUnsigned(Bytes(Token), static_cast<std::uint64_t>(Value), 8);
}
void WriteWord(TExpToken& Token, std::uint16_t Value) {
  value_bytes::WriteUnsigned(Bytes(Token), Value, 2);
}
void WriteDouble(TExpToken& Token, double Value) {
  value_bytes::WriteDouble(Bytes(Token), Value);
}
void WriteBool(TExpToken& Token, bool Value) {
  WriteWord(Token, Value ? 1 : 0);
}

std::uint16_t ReadWord(const TExpToken& Token) {
  return static_cast<std::uint16_t>(
      value_bytes::ReadUnsigned(reinterpret_cast<const unsigned char*>(Token.ValueData), 2));
}

void EnsureDataSize(TExpToken& Token, std::int32_t Size) {
  if (Size <= 0) {
    // A value buffer is never freed by an evaluation.
    Token.DataSize = 0;
    return;
  }
  Token.SetDataSize(Size);
  if (Token.ValueBufferSize < Size) Token.ResizeValueBuffer(Size);
}

void TerminateText(TExpToken& Token) {
  if (Token.ValueBufferSize > 0 &&
      TextOf(Token).size() == static_cast<std::size_t>(Token.ValueBufferSize))
    Token.ValueData[Token.ValueBufferSize - 1] = '\0';
}

std::int32_t JoinedSize(const TExpToken& First, const TExpToken& Second) {
  const std::int64_t Size = static_cast<std::int64_t>(First.DataSize) + Second.DataSize - 1;
  if (Size > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("string function result too long");
  return static_cast<std::int32_t>(Size);
}

void ZeroValue(TExpToken& Token) {
  const std::int32_t Count = std::min(Token.DataSize, Token.ValueBufferSize);
  if (Count > 0) std::memset(Token.ValueData, 0, static_cast<std::size_t>(Count));
}

void SetNullZeroed(TExpToken& Token) {
  Token.ValueIsNull = true;
  ZeroValue(Token);
}

std::int64_t TruncToInt64(long double Value) {
  if (std::isnan(Value)) return 0;
  constexpr long double Limit = 9223372036854775808.0L;  // 2^63
  if (Value >= Limit) return std::numeric_limits<std::int64_t>::max();
  if (Value < -Limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::truncl(Value));
}

}  // namespace vorlex::evaluator
