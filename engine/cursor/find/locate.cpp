// Locate by field values: the choice of an index that leads with the
// searched fields, and the search through it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/find/cursor_find.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Matches when the fields of Wanted lead Existing in the same order. With the field count ignored,
// Wanted {3, 5} matches an index on {3, 5, 2}, but not one on {5, 3}. The list in Wanted ends at
// its first 0 or at the array's end.
bool TCursorFind::CompareIndexDefinitions(const TIndexDefinition& Wanted,
                                          const TIndexDefinition& Existing, TIndexMatch Match) {
  std::size_t Count = 0;
  bool HasString = false;
  for (; Count < Wanted.FieldNumbers.size() && Wanted.FieldNumbers[Count] != 0; ++Count) {
    const TFieldDefinition* Field = Table()->GetFieldDefinitionByPos(Wanted.FieldNumbers[Count]);
    if (Field != nullptr && Field->DataType == VORLEX_TYPE_ZSTRING) HasString = true;
  }
  if (!Match.IgnoreFieldCount && Wanted.FieldCount != Existing.FieldCount) return false;
  if (Match.CompareDescending && Wanted.Descending != Existing.Descending) return false;
  // Case only decides the order of string keys, so a search over other field types may use an
  // index of either case setting.
  if (HasString && Wanted.CaseInsensitive != Existing.CaseInsensitive) return false;
  for (std::size_t i = 0; i < Count; ++i) {
    if (Existing.FieldNumbers[i] != Wanted.FieldNumbers[i]) return false;
    if (Match.CompareDescending && Existing.DescendingFields[i] != Wanted.DescendingFields[i])
      return false;
  }
  return true;
}

// Tries the primary index first, then the secondary ones, and takes the first that leads with the
// searched fields. Slot is written only when the result is true.
bool TCursorFind::IndexAvailableForFields(std::uint16_t FieldCount,
                                          const TLocateFields& FieldNumbers, TCaseMatch Case,
                                          TIndexMatch Match, std::uint8_t& Slot) {
  TIndexDefinition Wanted;
  const std::size_t Count = std::min<std::size_t>(FieldCount, Wanted.FieldNumbers.size());
  if (Count == 0) return false;
  Wanted.FieldCount = static_cast<std::uint8_t>(Count);
  Wanted.CaseInsensitive = Case == TCaseMatch::Insensitive ? 1 : 0;
  for (std::size_t i = 0; i < Count; ++i) {
    // A field number past the field list can name no key field.
    if (FieldNumbers[i] == 0 || FieldNumbers[i] > Table()->GetFieldCount()) return false;
    Wanted.FieldNumbers[i] = static_cast<std::int16_t>(FieldNumbers[i]);
  }
  const int Last = std::min<int>(Table()->GetIndexCount(), MaxSecondaryIndexes);
  for (int Candidate = PrimaryIndexSlot; Candidate <= Last; ++Candidate) {
    const TIndexDefinition* Existing = Table()->GetIndexDefinition(Candidate);
    if (Existing == nullptr || Existing->FieldCount == 0) continue;
    // The field count is ignored whatever the caller passed in Match, because an index with
    // further fields behind the searched ones serves as well.
    if (CompareIndexDefinitions(
            Wanted, *Existing,
            {.IgnoreFieldCount = true, .CompareDescending = Match.CompareDescending})) {
      Slot = static_cast<std::uint8_t>(Candidate);
      return true;
    }
  }
  return false;
}

bool TCursorFind::Locate(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
                         const std::uint8_t* Search, TCaseMatch Case, std::uint16_t PartialLength,
                         std::uint8_t* Result) {
  if (Search == nullptr || FieldCount == 0) return false;
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).Locate(
        *Identity.GetOwner(), FieldCount, FieldNumbers.data(), Search,
        Case == TCaseMatch::Insensitive, PartialLength, Result);
  bool Found = false;
  Navigation.RunRead([&] {
    std::uint8_t Slot = 0;
    // An active range ties the search to the current index. If the index chosen is another one,
    // the filter search below does the work instead.
    if (IndexAvailableForFields(FieldCount, FieldNumbers, Case, {}, Slot) &&
        (!Tree.Range().Active || Slot == Tree.GetIndexPos())) {
      // A partial length applies to the last searched field, so that field is not counted as
      // whole. Three fields with PartialLength 4 become two whole fields plus four characters of
      // the third. SearchKey then compares only those leading bytes.
      if (PartialLength != 0)
        Found =
            IndexLocate(Slot, Search, FieldCount - 1, TFindMode::Nearest, PartialLength, Result);
      else
        Found = IndexLocate(Slot, Search, FieldCount, TFindMode::Exact, 0, Result);
      // A miss through the index is final: this leaves the lambda without trying the filter
      // search.
      return;
    }
    Found = FilterLocate(FieldCount, FieldNumbers, Search, Case, PartialLength, Result);
  });
  return Found;
}

bool TCursorFind::IndexLocate(std::uint8_t Slot, const std::uint8_t* Search,
                              std::int32_t FieldCount, TFindMode Mode, std::uint16_t PartialLength,
                              std::uint8_t* Result) {
  if (Search == nullptr) return false;
  const std::uint8_t Own = Tree.GetIndexPos();
  const bool OtherIndex = Slot != Own;
  // Where the cursor stood, to come back to when nothing is found through
  // another index (whose search moves the cursor in that index's order).
  const std::uint16_t RecordSize = Records.GetRecordSize();
  std::vector<std::uint8_t> Before(RecordSize);
  CopyCurrentRecord(Before.data());
  const bool WasBOF = Tree.GetAtBOF();
  const bool WasEOF = Tree.GetAtEOF();

  bool Found = false;
  std::vector<char> Key(MaxKeyBufferSize);
  std::uint16_t Length = 0;
  // GetKeyValues and SearchKey work on the tree's current index, so the switch must come before
  // the key is built.
  Tree.InternalSetIndexPos(Slot);
  try {
    Navigation.GetKeyValues(Search, Key.data());
    Found = SearchKey(Key.data(), FieldCount, Mode, PartialLength, Length);
    // The record reached must match in the searched index.
    if (Found)
      Found = CompareCurrentRecordToKey(Key.data(), Length != 0 ? Length : Tree.GetKeyLength());
  } catch (...) {
    // A failed search must not leave the cursor on the borrowed index.
    Tree.InternalSetIndexPos(Own);
    throw;
  }
  Tree.InternalSetIndexPos(Own);
  if (OtherIndex) {
    if (Found) {
      // Stand on the located record in the cursor's own order.
      const std::int32_t Number = TCursorRecords::GetRecordNo(Records.GetCurrentRecord()->Bytes());
      if (Tree.GetIsPhysicalNavigation()) {
        Tree.GotoPhysicalRecordNumber(Number);
        Navigation.RefreshCurrentRecord(TReadDirection::None);
        Navigation.VerifyCurrentRecord(TReadDirection::None);
        Found =
            !Tree.GetAtBOF() && !Tree.GetAtEOF() && Navigation.GetPhysicalRecordNumber() == Number;
      } else {
        // The key is built anew because the tree is back on the cursor's own index, whose fields
        // differ from those searched. Comparing its full length, with any record-ID suffix, tells
        // the located record from others with equal field values.
        std::vector<char> OwnKey(MaxKeyBufferSize);
        Navigation.GetKeyValues(Records.GetCurrentRecord()->Bytes(), OwnKey.data());
        Tree.FindIndexKey(OwnKey.data(), true, false);
        Navigation.RefreshCurrentRecord(TReadDirection::None);
        Navigation.VerifyCurrentRecord(TReadDirection::None);
        Found = !Tree.GetAtBOF() && !Tree.GetAtEOF() &&
                CompareCurrentRecordToKey(OwnKey.data(), Tree.GetKeyLength());
      }
    }
    // Also reached when the record was located but could not be stood on in the cursor's own
    // order. The old bytes and the BOF and EOF flags go back before the cursor is repositioned.
    if (!Found) {
      if (TRecord* Current = Records.GetCurrentRecord())
        std::memcpy(Current->Bytes(), Before.data(), RecordSize);
      Tree.SetCracks(WasBOF, WasEOF);
      Navigation.RepositionCurrentRecord();
    }
  }
  // On a miss Result keeps what the caller had in it.
  if (Found) CopyCurrentRecord(Result);
  return Found;
}

}  // namespace vorlex
