// Key tails filled low or high in the order of the current index.
#include "engine/cursor/find/key_fills.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/types/field_types.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

// The full-text key: has-value byte and 16-bit field number, the word, and
// the record number.
inline constexpr std::uint16_t FullTextWordStart = 3;
inline constexpr std::uint16_t FullTextWordEnd = FullTextWordStart + 61;

}  // namespace

const TKeyFieldInfo* TKeyFills::FieldAt(std::uint16_t Position) const {
  int At = 0;
  for (const TKeyFieldInfo& Field : Tree.GetKeyFields()) {
    const int Next = At + 1 + Field.IndexedSize;
    if (Position < Next) return &Field;
    At = Next;
  }
  return nullptr;
}

std::uint8_t TKeyFills::GetIndexFieldDataType(std::uint16_t Position) const {
  if (Tree.GetIndexPos() == FullTextIndexSlot) {
    if (Position < FullTextWordStart) return VORLEX_TYPE_UINT16;
    if (Position < FullTextWordEnd) return VORLEX_TYPE_ZSTRING;
    return VORLEX_TYPE_INT32;
  }
  const TKeyFieldInfo* Field = FieldAt(Position);
  return Field == nullptr ? VORLEX_TYPE_INT32 : Field->DataType;
}

bool TKeyFills::GetIndexFieldDescending(std::uint16_t Position) const {
  if (Tree.GetIndexPos() == FullTextIndexSlot) return false;
  const TKeyFieldInfo* Field = FieldAt(Position);
  return Field != nullptr && Field->Descending;
}

void TKeyFills::Fill(char* Key, std::uint16_t From, TFill Which) const {
  const int Length = Tree.GetKeyLength();
  // A key part's type and direction hold for all its bytes, so each part's
  // bytes from From on take one run of its lowest (highest) byte.
  const auto FillPart = [&](int Begin, int End, std::uint8_t DataType, bool Descending) {
    Begin = std::max<int>(Begin, From);
    End = std::min(End, Length);
    if (Begin >= End) return;
    // A descending part is lowest where an ascending one is highest.
    const bool Highest = (Which == TFill::High) != Descending;
    std::uint8_t Byte = Highest ? 0xFF : 0x00;
    if (DataType == VORLEX_TYPE_ZSTRING) Byte = Highest ? CharMap[255] : CharMap[0];
    std::memset(Key + Begin, Byte, static_cast<std::size_t>(End - Begin));
  };
  if (Tree.GetIndexPos() == FullTextIndexSlot) {
    FillPart(0, FullTextWordStart, VORLEX_TYPE_UINT16, false);
    FillPart(FullTextWordStart, FullTextWordEnd, VORLEX_TYPE_ZSTRING, false);
    FillPart(FullTextWordEnd, Length, VORLEX_TYPE_INT32, false);
    return;
  }
  int At = 0;
  for (const TKeyFieldInfo& Field : Tree.GetKeyFields()) {
    const int Next = At + 1 + Field.IndexedSize;
    FillPart(At, Next, Field.DataType, Field.Descending);
    At = Next;
  }
  // The record-ID suffix, and any byte past the key fields.
  FillPart(At, Length, VORLEX_TYPE_INT32, false);
}

void TKeyFills::SetLowBytes(char* Key, std::uint16_t From) const {
  Fill(Key, From, TFill::Low);
}

void TKeyFills::SetHighBytes(char* Key, std::uint16_t From) const {
  Fill(Key, From, TFill::High);
}

std::uint16_t TKeyFills::LeadingFieldsLength(std::int32_t FieldCount,
                                             std::uint16_t PartialLength) const {
  const std::vector<TKeyFieldInfo>& Fields = Tree.GetKeyFields();
  const auto Whole = static_cast<std::size_t>(
      std::clamp<std::int32_t>(FieldCount, 0, static_cast<std::int32_t>(Fields.size())));
  int Length = 0;
  for (std::size_t i = 0; i < Whole; ++i) Length += 1 + Fields[i].IndexedSize;
  if (PartialLength != 0 && Whole < Fields.size())
    Length += 1 + std::min<int>(PartialLength, Fields[Whole].IndexedSize);
  return static_cast<std::uint16_t>(std::min<int>(Length, Tree.GetKeyLength()));
}

}  // namespace vorlex
