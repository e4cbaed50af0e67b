/*
 * Decides whether a stored field value respects a limit written as text. CheckField hands its
 * arguments to CompareWithLimit, which chooses by DataType how the value's bytes are loaded and
 * how the limit is parsed, and answers with a sign; CheckField then reads that sign by the kind of
 * limit. The limit is parsed again on each call and nothing is kept between calls.
 */
#include "engine/cursor/editing/field_limits.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "engine/cursor/editing/field_texts.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

template <class T>
T Read(const void* Value) {
  // Copying the bytes avoids a cast of Value, which need not be aligned for T; sizeof(T) bytes
  // must be readable there.
  T Result;
  std::memcpy(&Result, Value, sizeof(T));
  return Result;
}

template <class T>
int Order(T Left, T Right) {
  // Comparing instead of subtracting keeps 64-bit operands far apart from overflowing.
  return Left < Right ? -1 : (Right < Left ? 1 : 0);
}

// Booleans rank True first: the value True is below the limit False.
int BooleanOrder(bool Value, bool Limit) {
  return Value == Limit ? 0 : (Value ? -1 : 1);
}

// The value compared with the limit: below 0 when below it, 0 when equal,
// above 0 when above it; nothing for a type without limits.
std::optional<int> CompareWithLimit(const std::string& Limit, const void* Value,
                                    std::uint8_t DataType, std::int32_t LocaleID) {
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
      return OSCompareStrings(LocaleID, static_cast<const char*>(Value), Limit.c_str(), 0, false);
    case VORLEX_TYPE_DATE:
      return Order(Read<std::int32_t>(Value), ReadMomentText(Limit, DataType).Date);
    case VORLEX_TYPE_TIME:
      return Order(Read<std::int32_t>(Value), ReadMomentText(Limit, DataType).Time);
    case VORLEX_TYPE_TIMESTAMP:
      return Order(Read<double>(Value), TimeStampToMSecs(ReadMomentText(Limit, DataType)));
    case VORLEX_TYPE_INT16:
      // Both sides widen to 64 bits, so a limit beyond the field's own range still orders
      // properly: 5 against 40000 gives -1.
      return Order<std::int64_t>(Read<std::int16_t>(Value), ReadInteger64Text(Limit));
    case VORLEX_TYPE_UINT16:
      return Order<std::int64_t>(Read<std::uint16_t>(Value), ReadInteger64Text(Limit));
    case VORLEX_TYPE_INT32:
      return Order<std::int64_t>(Read<std::int32_t>(Value), ReadInteger64Text(Limit));
    case VORLEX_TYPE_INT64:
      return Order(Read<std::int64_t>(Value), ReadInteger64Text(Limit));
    case VORLEX_TYPE_FLOAT:
      return Order(Read<double>(Value), StrToAnsiFloat(Limit));
    case VORLEX_TYPE_BCD: {
      TCurrency Stored = 0;
      // A damaged stored value ranks below every limit.
      if (!TryTBCDToCurr(BCDFromBytes(Value), Stored)) return -1;
      return Order(Stored, StrToAnsiCurr(Limit));
    }
    case VORLEX_TYPE_BOOL:
      return BooleanOrder(Read<std::int16_t>(Value) != 0, StrToAnsiBoolean(Limit));
    default:
      return std::nullopt;
  }
}

}  // namespace

bool CheckField(const std::string& Limit, TFieldExpressionType Kind, const void* Value,
                std::uint8_t DataType, std::int32_t LocaleID) {
  const std::optional<int> Result = CompareWithLimit(Limit, Value, DataType, LocaleID);
  if (!Result) return true;
  // Equality satisfies either kind: with limit 10, a value of 10 passes both, while 9 gives -1 and
  // fails only a minimum.
  return Kind == TFieldExpressionType::feMinimum ? *Result >= 0 : *Result <= 0;
}

}  // namespace vorlex
