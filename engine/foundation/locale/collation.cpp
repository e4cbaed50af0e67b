#include "engine/foundation/locale/collation.h"

#include "engine/foundation/locale/locale_info.h"

namespace vorlex {

namespace {

// Walks the collation elements of a text, skipping unused slots and, in word
// sort, the characters set aside for the last level.
class TElementReader {
 public:
  TElementReader(const TCollationTable& Table, std::string_view Text, bool SkipSpecial)
      : Table_(Table), Text_(Text), SkipSpecial_(SkipSpecial) {}

  // The next element, or null at the end of the text.
  const TCollationElement* Next() {
    while (Pos_ < Text_.size()) {
      auto Byte = static_cast<uint8_t>(Text_[Pos_]);
      if (SkipSpecial_ && Table_.WordSortSpecial[Byte] != 0) {
        ++Pos_;
        continue;
      }
      const TCollationElement* E = &Table_.Elements[Byte][Slot_];
      if (Slot_ == 0) {
        Slot_ = 1;
      } else {
        Slot_ = 0;
        ++Pos_;
      }
      if (E->Primary != 0) return E;
    }
    return nullptr;
  }

 private:
  const TCollationTable& Table_;
  std::string_view Text_;
  bool SkipSpecial_;
  size_t Pos_ = 0;
  int Slot_ = 0;
};

int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}

template <typename Weight>
int CompareLevel(const TCollationTable& Table, std::string_view A, std::string_view B,
                 bool SkipSpecial, Weight W) {
  TElementReader RA(Table, A, SkipSpecial);
  TElementReader RB(Table, B, SkipSpecial);
  for (;;) {
    const TCollationElement* EA = RA.Next();
    const TCollationElement* EB = RB.Next();
    if (EA == nullptr || EB == nullptr) return (EA != nullptr) - (EB != nullptr);
    int D = static_cast<int>(W(*EA)) - static_cast<int>(W(*EB));
    if (D != 0) return Sign(D);
  }
}

// The last level of word sort: the set-aside characters by position, then by
// their own weight.
int CompareSpecials(const TCollationTable& Table, std::string_view A, std::string_view B) {
  size_t IA = 0;
  size_t IB = 0;
  for (;;) {
    while (IA < A.size() && Table.WordSortSpecial[static_cast<uint8_t>(A[IA])] == 0) ++IA;
    while (IB < B.size() && Table.WordSortSpecial[static_cast<uint8_t>(B[IB])] == 0) ++IB;
    bool EndA = IA >= A.size();
    bool EndB = IB >= B.size();
    if (EndA || EndB) return static_cast<int>(!EndA) - static_cast<int>(!EndB);
    if (IA != IB) return IA < IB ? -1 : 1;
    int D = static_cast<int>(Table.Elements[static_cast<uint8_t>(A[IA])][0].Primary) -
            static_cast<int>(Table.Elements[static_cast<uint8_t>(B[IB])][0].Primary);
    if (D != 0) return Sign(D);
    ++IA;
    ++IB;
  }
}

}  // namespace

int CollateCompare(const TCollationTable& Table, std::string_view A, std::string_view B,
                   uint32_t Flags) {
  // Equal leading bytes give equal leading elements on every level (and the
  // same positions to set-aside characters), so only the rest decides.
  size_t Common = 0;
  size_t Shorter = A.size() < B.size() ? A.size() : B.size();
  while (Common < Shorter && A[Common] == B[Common]) ++Common;
  A.remove_prefix(Common);
  B.remove_prefix(Common);
  bool WordSort = (Flags & kCollateStringSort) == 0;
  int C = CompareLevel(Table, A, B, WordSort, [](const TCollationElement& E) { return E.Primary; });
  if (C == 0 && (Flags & kCollateIgnoreNonSpace) == 0)
    C = CompareLevel(Table, A, B, WordSort, [](const TCollationElement& E) { return E.Secondary; });
  if (C == 0 && (Flags & kCollateIgnoreCase) == 0)
    C = CompareLevel(Table, A, B, WordSort, [](const TCollationElement& E) { return E.Tertiary; });
  if (C == 0 && WordSort) C = CompareSpecials(Table, A, B);
  return C;
}

const TCollationTable* CollationForLocale(uint32_t LocaleID) {
  const TLocaleInfo* Info = FindLocaleInfo(LocaleID);
  if (Info == nullptr || Info->Collation >= kCollationTableCount) return nullptr;
  return &kCollationTables[Info->Collation];
}

}  // namespace vorlex
