// Operand and result nodes for the operator tests: typed values written into
// a node's value buffer the way the engine stores them, and readers of the
// result.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::test {

using TNode = std::unique_ptr<TExpToken>;

inline TNode Node(std::uint8_t Type, std::int32_t Size) {
  TNode Token = std::make_unique<TExpToken>();
  Token->DataType = Type;
  Token->DataSize = Size;
  return Token;
}

template <typename T>
TNode Raw(std::uint8_t Type, T Value) {
  TNode Token = Node(Type, sizeof(T));
  std::memcpy(Token->ValueData, &Value, sizeof(T));
  return Token;
}

inline TNode Int16(std::int16_t Value) {
  return Raw(VORLEX_TYPE_INT16, Value);
}
inline TNode UInt16(std::uint16_t Value) {
  return Raw(VORLEX_TYPE_UINT16, Value);
}
inline TNode Int32(std::int32_t Value) {
  return Raw(VORLEX_TYPE_INT32, Value);
}
inline TNode Int64(std::int64_t Value) {
  return Raw(VORLEX_TYPE_INT64, Value);
}
inline TNode Float(double Value) {
  return Raw(VORLEX_TYPE_FLOAT, Value);
}
inline TNode Date(std::int32_t Day) {
  return Raw(VORLEX_TYPE_DATE, Day);
}
inline TNode Time(std::int32_t MSecs) {
  return Raw(VORLEX_TYPE_TIME, MSecs);
}
inline TNode Stamp(double MSecs) {
  return Raw(VORLEX_TYPE_TIMESTAMP, MSecs);
}
inline TNode Bool(std::uint16_t Word) {
  return Raw(VORLEX_TYPE_BOOL, Word);
}

// A BCD node: the fixed-point value (x 10,000) written with Scale decimals.
inline TNode BCD(TCurrency Value, std::uint8_t Scale) {
  TNode Token = Node(VORLEX_TYPE_BCD, sizeof(TBCD));
  TBCD Stored;
  CurrToTBCD(Value, Scale, Stored);
  BCDToBytes(Stored, Token->ValueData);
  Token->Scale = Scale;
  return Token;
}

inline TNode Text(const std::string& Value, std::uint8_t Type = VORLEX_TYPE_ZSTRING) {
  TNode Token = Node(Type, static_cast<std::int32_t>(Value.size()) + 1);
  std::memcpy(Token->ValueData, Value.c_str(), Value.size() + 1);
  return Token;
}

inline TNode Bytes(const std::string& Value) {
  TNode Token = Node(VORLEX_TYPE_BYTES, static_cast<std::int32_t>(Value.size()));
  std::memcpy(Token->ValueData, Value.data(), Value.size());
  return Token;
}

// A NULL of the type: flag set, data zeroed (the engine's convention).
inline TNode Null(std::uint8_t Type, std::int32_t Size = 8) {
  TNode Token = Node(Type, Size);
  Token->ValueIsNull = true;
  return Token;
}

// A result node of the type whose data is filled with 0xAA, so tests can
// tell what was written.
inline TNode Result(std::uint8_t Type, std::int32_t Size, std::uint8_t Scale = 0) {
  TNode Token = Node(Type, Size);
  Token->Scale = Scale;
  std::memset(Token->ValueData, 0xAA, static_cast<std::size_t>(Token->ValueBufferSize));
  return Token;
}

template <typename T>
T Read(const TExpToken& Token) {
  T Value;
  std::memcpy(&Value, Token.ValueData, sizeof(T));
  return Value;
}

inline TCurrency ReadCurr(const TExpToken& Token) {
  return TBCDToCurr(BCDFromBytes(Token.ValueData));
}

inline std::uint8_t ReadPlaces(const TExpToken& Token) {
  return BCDFromBytes(Token.ValueData).SignSpecialPlaces & 0x3F;
}

inline bool Untouched(const TExpToken& Token, std::size_t Count) {
  for (std::size_t K = 0; K < Count; ++K)
    if (static_cast<unsigned char>(Token.ValueData[K]) != 0xAA) return false;
  return true;
}

}  // namespace vorlex::test
