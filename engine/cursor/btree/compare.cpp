// The order of the keys of an index: field by field, strings by the table's
// locale, every other field (and strings without a locale) as unsigned bytes,
// descending fields inverted, and the record-ID suffix of a non-unique index
// ascending after the fields.
#include <algorithm>
#include <cstring>

#include "engine/cursor/btree/index_tree.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

inline constexpr std::uint8_t StringFieldType = 1;

int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}

// Strings of at most Count characters by the locale; a failed comparison
// counts as less.
int CompareLocaleText(std::int32_t LocaleID, const char* A, const char* B, int Count) {
  if (Count <= 0) return 0;
  const int Result = OSCompareStrings(LocaleID, A, B, Count, false);
  return Result == kCompareFailed ? -1 : Result;
}

}  // namespace

int TIndexTree::CompareKeys(const char* A, const char* B, std::uint16_t Length) {
  int Remaining = Length;
  const char* PA = A;
  const char* PB = B;
  if (IndexPos == FullTextIndexSlot) {
    // Three leading bytes, the word by the locale, the record number.
    int Count = std::min(3, Remaining);
    if (int R = CompareBytes(PA, PB, Count, false); R != 0) return Sign(R);
    PA += Count;
    PB += Count;
    Remaining -= Count;
    Count = std::min(61, Remaining);
    if (int R = CompareLocaleText(LocaleID, PA, PB, Count); R != 0) return Sign(R);
    PA += Count;
    PB += Count;
    Remaining -= Count;
    Count = std::min(4, Remaining);
    return Sign(CompareBytes(PA, PB, Count, false));
  }
  // Field by field below, every field as ascending bytes comes to the same
  // order as the whole images as bytes: one comparison, the common case of
  // every insert's descent.
  if (ComparesKeysAsBytes()) return Sign(std::memcmp(A, B, Length));
  for (std::size_t i = 0; i < KeyFields.size() && Remaining > 0; ++i) {
    const TKeyFieldInfo& Field = KeyFields[i];
    int Result = 0;
    int Taken = 0;
    if (Field.DataType == StringFieldType && LocaleID != 0) {
      Result = CompareBytes(PA, PB, 1, Field.Descending);
      if (Result == 0) {
        const int Count = std::min(Field.IndexedSize, Remaining - 1);
        Result = CompareLocaleText(LocaleID, PA + 1, PB + 1, Count);
        if (Field.Descending) Result = -Result;
      }
      Taken = 1 + std::min(Field.IndexedSize, Remaining - 1);
    } else {
      Taken = std::min(Field.IndexedSize + 1, Remaining);
      Result = CompareBytes(PA, PB, Taken, Field.Descending);
    }
    if (Result != 0) return Sign(Result);
    PA += Taken;
    PB += Taken;
    Remaining -= Taken;
  }
  if (Remaining > 0) return Sign(CompareBytes(PA, PB, Remaining, false));
  return 0;
}

TIndexTree::TKeyCompare TIndexTree::KeyCompareFor(const std::vector<TKeyFieldInfo>& Fields) {
  bool Text = false;
  for (const TKeyFieldInfo& Field : Fields) {
    if (Field.Descending) return TKeyCompare::ByField;
    Text = Text || Field.DataType == StringFieldType;
  }
  return Text ? TKeyCompare::BytesWithoutLocale : TKeyCompare::Bytes;
}

int TIndexTree::CompareNumbers(std::int32_t A, std::int32_t B) {
  return (A > B) - (A < B);
}

}  // namespace vorlex
