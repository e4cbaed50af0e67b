// Building the sorted filter keys from the combined set, searching them, and
// keeping them in step with the cursor's own posts.
#include "engine/cursor/filterkeys/filter_keys.h"
#include "engine/cursor/filterkeys/filter_keys_due.h"

#include <algorithm>

#include "engine/cursor/navigation/scan_read_ahead.h"
#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Reads the key images (Length bytes) of Set's live records in the current
// index into Keys, sorted.
//
// The records are read from the highest record number down, and the keys
// then stand in record-number order as if read upward: the walk through the
// keys that follows most often meets the records in ascending order (keys
// that grow with the records, as numbers given out in turn), and a set
// larger than the data cache read upward would leave only its last records
// cached, each pushed out just before the walk reaches it, so that every
// record was read from the file twice. Read downward, the records left in
// the cache are the ones the walk wants first, and those a walk leaves are
// the ones the next build of the same set reads first.
void ReadKeysOfSet(const TRecordsBitmap& Set, std::int32_t Count, std::uint16_t Length,
                   TCursorRecords& Records, TCursorNavigation& Navigation, TIndexTree* Tree,
                   std::vector<TFilterKeyBuffer>& Keys) {
  Keys.reserve(static_cast<std::size_t>(std::max(Count, 0)));
  std::vector<char> Key(MaxKeyBufferSize);
  std::int32_t Number = Set.GetNumOfBits() + 1;
  TScanReadAhead ReadAhead(Navigation, Set, TReadDirection::Backward);
  while (Set.GetPreviousBitsSet(Number, 1)) {
    TRecord* Record = nullptr;
    // A read that meets another process's change is repeated once the
    // caches took it in.
    ReadAhead.At(Number);
    while (!Records.GetRecord(Number, true, ReadBackward, Record, false)) {
    }
    const bool Live = Record->GetStatus() != RecordStatusDeleted;
    if (Live) {
      try {
        Navigation.GetKeyValues(Record->Bytes(), Key.data());
      } catch (...) {
        Records.PutRecord(Record);
        throw;
      }
    }
    Records.PutRecord(Record);
    // A deleted record in the set leaves the keys short of the set, and so
    // unused until the set is right again.
    if (Live) Keys.push_back({std::vector<char>(Key.begin(), Key.begin() + Length), Tree, Number});
  }
  std::reverse(Keys.begin(), Keys.end());
  std::sort(Keys.begin(), Keys.end(), [](const TFilterKeyBuffer& A, const TFilterKeyBuffer& B) {
    return CompareFilterKeys(A, B.Key.data()) < 0;
  });
}

}  // namespace

TFilterKeys::TFilterKeys(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorRecords& ARecords,
                         TCursorNavigation& ANavigation)
    : Identity(AIdentity), Tree(ATree), Records(ARecords), Navigation(ANavigation) {
  Tree.SetFilterKeyRoute(this);
}

TFilterKeys::~TFilterKeys() {
  Tree.SetFilterKeyRoute(nullptr);
}

void TFilterKeys::FreeFilterKeys() {
  Keys.clear();
  Keys.shrink_to_fit();
  Built = false;
  BuiltKeyLength = 0;
  Due = false;
  Tree.Filters().KeyIndex = 0;
}

bool TFilterKeys::WantsKeys() const {
  const TRecordFilter& Combined = Tree.Filters();
  if (!Combined.Active || !Combined.FiltersActive) return false;
  if (Tree.GetIsPhysicalNavigation() || Tree.Range().Active || Tree.GetKeyLength() == 0)
    return false;
  const TDataTable* Data = Table();
  if (Data == nullptr || Data->GetRecordCount() == 0 || Combined.RecordCount <= 0) return false;
  const std::int64_t Physical = Data->GetPhysicalRecordsUsed();
  // count / physical x 100 > threshold, without rounding.
  return static_cast<std::int64_t>(Combined.RecordCount) * 100 <=
         static_cast<std::int64_t>(DataEngine().TableSettings().TableFilterIndexThreshhold) *
             Physical;
}

void TFilterKeys::RebuildFilterKeys() {
  FreeFilterKeys();
  if (!WantsKeys()) return;
  // Due: read by the first positioning that goes through the keys.
  Due = true;
  DueSteps = 0;
}

void TFilterKeys::ReadSetKeys() {
  if (!Due) return;
  Due = false;
  // The set may have changed since the keys fell due.
  if (!WantsKeys()) return;
  try {
    const std::uint16_t Length = Tree.GetKeyLength();
    ReadKeysOfSet(Tree.Filters().Bitmap, Tree.Filters().RecordCount, Length, Records, Navigation,
                  &Tree, Keys);
    // The records were read as the table stood with these stamps.
    BuiltStamps.Synch(*Table());
    Built = true;
    BuiltIndexPos = Tree.GetIndexPos();
    BuiltKeyLength = Length;
  } catch (...) {
    FreeFilterKeys();
    try {
      Table()->ReadUnlockTable();
    } catch (...) {
      // The build's own failure is the one to report.
    }
    throw;
  }
  // The table's own unlock, as the reads took its own lock: a caller's hold
  // of the table (a query's execution) outlives the build.
  Table()->ReadUnlockTable();
}

bool TFilterKeys::Serves() const {
  // Due keys are read first: the keys are the cursor's own state.
  if (Due) const_cast<TFilterKeys*>(this)->ReadSetKeys();
  const TRecordFilter& Combined = Tree.Filters();
  return Built && Combined.Active && Combined.FiltersActive && !Tree.GetIsPhysicalNavigation() &&
         !Tree.Range().Active && BuiltIndexPos == Tree.GetIndexPos() &&
         BuiltKeyLength == Tree.GetKeyLength() && Count() == Combined.RecordCount;
}

bool TFilterKeys::MatchTable() const {
  return !BuiltStamps.Differ(*Table());
}

bool TFilterKeys::SearchFilterKeys(const char* Key, std::int32_t& Index) const {
  Index = 0;
  std::int32_t Low = 0;
  std::int32_t High = Count() - 1;
  while (Low <= High) {
    const std::int32_t Middle = Low + (High - Low) / 2;
    const int Order = CompareFilterKeys(Keys[static_cast<std::size_t>(Middle)], Key);
    if (Order == 0) {
      Index = Middle;
      return true;
    }
    if (Order < 0)
      Low = Middle + 1;
    else
      High = Middle - 1;
  }
  Index = Low;
  return false;
}

// --- Record upkeep ------------------------------------------------------------------

void TFilterKeys::UpdateRecordFilterKey(std::int32_t RecordNumber, const std::uint8_t* NewData,
                                        const std::uint8_t* OldData) {
  if (!Built) return;
  if (BuiltIndexPos != Tree.GetIndexPos() || BuiltKeyLength != Tree.GetKeyLength()) {
    // Keys of another index cannot take this record's key: they wait for
    // the next build unused, so they go now.
    FreeFilterKeys();
    return;
  }
  std::vector<char> Key(MaxKeyBufferSize);
  Navigation.GetKeyValues(OldData, Key.data());
  std::int32_t At = 0;
  TFilterKeyBuffer Buffer{{}, &Tree};
  if (SearchFilterKeys(Key.data(), At)) {
    Buffer = std::move(Keys[static_cast<std::size_t>(At)]);
    Keys.erase(Keys.begin() + At);
  }
  const TRecordFilter& Combined = Tree.Filters();
  if (Table()->GetRecordCount() == 0 || Combined.RecordCount <= 0 ||
      !Combined.Bitmap.IsBitSet(RecordNumber))
    return;
  Navigation.GetKeyValues(NewData, Key.data());
  if (SearchFilterKeys(Key.data(), At)) return;
  Buffer.Key.assign(Key.begin(), Key.begin() + BuiltKeyLength);
  Buffer.Record = RecordNumber;
  Keys.insert(Keys.begin() + At, std::move(Buffer));
}

void TFilterKeys::DeleteRecordFilterKey(const std::uint8_t* RecordData) {
  if (!Built || BuiltIndexPos != Tree.GetIndexPos() || BuiltKeyLength != Tree.GetKeyLength())
    return;
  std::vector<char> Key(MaxKeyBufferSize);
  Navigation.GetKeyValues(RecordData, Key.data());
  std::int32_t At = 0;
  if (SearchFilterKeys(Key.data(), At)) Keys.erase(Keys.begin() + At);
}

}  // namespace vorlex
