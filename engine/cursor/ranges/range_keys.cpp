// Setting, ending and replacing the range of the current index.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Only the key bytes change here: Active and the positions Start and End keep their values until
// the caller activates the range and has them found again. Key must supply at least KeyLength
// bytes.
void TCursorRanges::SetBeginIndexRange(const char* Key) {
  TKeyRange& Range = Tree.Range();
  std::fill(Range.StartKey.begin(), Range.StartKey.end(), 0);
  std::memcpy(Range.StartKey.data(), Key, Tree.GetKeyLength());
}

void TCursorRanges::SetEndIndexRange(const char* Key) {
  TKeyRange& Range = Tree.Range();
  std::fill(Range.EndKey.begin(), Range.EndKey.end(), 0);
  std::memcpy(Range.EndKey.data(), Key, Tree.GetKeyLength());
}

// Resets the stored range only and does not move the cursor; ResetRange adds the repositioning.
void TCursorRanges::CancelRange() {
  TKeyRange& Range = Tree.Range();
  std::fill(Range.StartKey.begin(), Range.StartKey.end(), 0);
  std::fill(Range.EndKey.begin(), Range.EndKey.end(), 0);
  Range.Start = 1;
  Range.End = Table()->GetRecordCount();
  Range.Active = false;
}

void TCursorRanges::BuildRangeKey(TSearchData Data, const void* Source, std::int32_t FieldCount,
                                  TRangeEnd Which, char* Key) {
  const TKeyFills Fills = Find.KeyFills();
  const auto Fill = [&](std::uint16_t From) {
    if (Which == TRangeEnd::Start)
      Fills.SetLowBytes(Key, From);
    else
      Fills.SetHighBytes(Key, From);
  };
  if (Source == nullptr) {
    // An open end lies before (after) every key, whatever the fields'
    // directions.
    Fill(0);
    return;
  }
  // A key image is copied at full key length even when FieldCount covers fewer fields, so the
  // source must be that long.
  if (Data == TSearchData::Key)
    std::memcpy(Key, Source, Tree.GetKeyLength());
  else
    Navigation.GetKeyValues(static_cast<const std::uint8_t*>(Source), Key);
  const std::int32_t KeyFields = Tree.GetKeyFieldCount();
  // On a unique index a count of 0 stays 0, which skips the fill below and leaves the key exact.
  if (!Tree.GetUniqueIndex() && FieldCount == 0) FieldCount = KeyFields;
  // With three key fields and FieldCount 2, the fill starts after the second field. With
  // FieldCount 3 a unique index keeps the key as built, while a non-unique one is still filled
  // after the third field.
  if ((FieldCount > 0 && FieldCount < KeyFields) || !Tree.GetUniqueIndex())
    Fill(Fills.LeadingFieldsLength(FieldCount, 0));
}

void TCursorRanges::SetRange(TSearchData Data, const void* Start, std::int32_t StartFieldCount,
                             const void* End, std::int32_t EndFieldCount) {
  if (Tree.GetIsPhysicalNavigation()) return;
  if (Identity.GetIsRemote()) {
    // The server takes the keys built here from the current index.
    std::vector<char> StartKey(MaxKeyBufferSize), EndKey(MaxKeyBufferSize);
    BuildRangeKey(Data, Start, StartFieldCount, TRangeEnd::Start, StartKey.data());
    BuildRangeKey(Data, End, EndFieldCount, TRangeEnd::End, EndKey.data());
    RemoteCursorRequests(Identity).SetRange(*Identity.GetOwner(), StartKey.data(), StartFieldCount,
                                            EndKey.data(), EndFieldCount);
    // Only the flag is set on this side; the local StartKey and EndKey keep their earlier
    // contents.
    Tree.Range().Active = true;
    return;
  }
  Navigation.RunRead([&] {
    std::vector<char> Key(MaxKeyBufferSize);
    BuildRangeKey(Data, Start, StartFieldCount, TRangeEnd::Start, Key.data());
    SetBeginIndexRange(Key.data());
    // One buffer serves both ends, so the start key's bytes are cleared before the end key is
    // built.
    std::fill(Key.begin(), Key.end(), 0);
    BuildRangeKey(Data, End, EndFieldCount, TRangeEnd::End, Key.data());
    SetEndIndexRange(Key.data());
    // UpdateRange treats an inactive range as the whole table, so the flag must be set before the
    // refresh, and after both keys are stored.
    ActivateRange();
    Navigation.RefreshRangeAndFilters();
    Navigation.RepositionCurrentRecord();
  });
}

void TCursorRanges::ResetRange() {
  if (Identity.GetIsRemote()) {
    // The request goes first: if it raises, the local range stays as it was.
    RemoteCursorRequests(Identity).ResetRange(*Identity.GetOwner());
    CancelRange();
    return;
  }
  Navigation.RunRead([&] {
    CancelRange();
    Navigation.RefreshRangeAndFilters();
    Navigation.RepositionCurrentRecord();
  });
}

}  // namespace vorlex
