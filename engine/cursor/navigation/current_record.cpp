// Keeping the current record in step with the position: reading it again,
// making it one of the set after a move, finding it again after another
// user's changes, and the filter state those steps consult.
#include <cstdint>
#include <vector>

#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// About how many index keys a walk steps over in the time one record of the
// set is read.
constexpr std::int64_t KeyStepsPerRecordRead = 16;

}  // namespace

void TCursorNavigation::DetectChanges() {
  Upkeep.DetectChanges();
}

void TCursorNavigation::ReleaseReadLock() {
  Table()->ReadUnlockTable();
}

void TCursorNavigation::ReleaseAfterFailedRead() noexcept {
  try {
    Table()->ReadUnlockTable();
  } catch (...) {
    // The read's own failure is the one to report.
  }
}

void TCursorNavigation::EmptyCurrentRecord() {
  if (TRecord* Current = Records.GetCurrentRecord()) Records.ClearRecord(Current->Bytes());
}

bool TCursorNavigation::CurrentRecordIsEmpty() const {
  const TRecord* Current = Records.GetCurrentRecord();
  // Every record read into CurrentRecord carries its own slot number.
  return Current == nullptr || TCursorRecords::GetRecordNo(Current->Bytes()) == 0;
}

void TCursorNavigation::RefreshCurrentRecord(TReadDirection Direction) {
  TRecord* Current = Records.GetCurrentRecord();
  if (Current == nullptr) return;
  std::int32_t Number = GetPhysicalRecordNumber();
  if (Number == 0) {
    EmptyCurrentRecord();
  } else {
    TRecord* Record = nullptr;
    // A read that meets another process's change is repeated with the
    // number the position then gives.
    while (!Records.GetRecord(Number, Direction != TReadDirection::None,
                              static_cast<std::uint8_t>(Direction), Record, true)) {
      Number = GetPhysicalRecordNumber();
      if (Number == 0) break;
    }
    if (Record == nullptr) {
      EmptyCurrentRecord();
    } else {
      Records.CopyStoredRecord(Current->Bytes(), *Record);
      Records.PutRecord(Record);
    }
  }
  Records.CalculateExpressionFields(Current->Bytes());
}

void TCursorNavigation::SetCurrentRecord(std::int32_t N) {
  TRecord* Current = Records.GetCurrentRecord();
  if (Current == nullptr) return;
  if (N < 1 || N > Table()->GetPhysicalRecordsUsed()) {
    EmptyCurrentRecord();
  } else {
    Tree.SetPhysicalPosition(N);
    TRecord* Record = nullptr;
    while (!Records.GetRecord(N, true, static_cast<std::uint8_t>(TReadDirection::Forward), Record,
                              true)) {
    }
    Records.CopyStoredRecord(Current->Bytes(), *Record);
    Records.PutRecord(Record);
    Tree.ClearCracks();
    Table()->ReadUnlockTable();
  }
  Records.CalculateExpressionFields(Current->Bytes());
}

bool TCursorNavigation::VerifyRecordInSet() {
  if (CurrentRecordIsEmpty()) return Records.GetCurrentRecord() == nullptr;
  if (TCursorRecords::GetRecordStatus(Records.GetCurrentRecord()->Bytes()) == RecordStatusDeleted)
    return false;
  const TRecordFilter& Filter = Tree.Filters();
  if (!Filter.Active) return true;
  return Filter.Bitmap.IsBitSet(GetPhysicalRecordNumber());
}

void TCursorNavigation::VerifyCurrentRecord(TReadDirection Direction) {
  const bool Backward = Direction == TReadDirection::Backward;
  const TReadDirection Ahead = Backward ? TReadDirection::Backward : TReadDirection::Forward;
  const TReadDirection Back = Backward ? TReadDirection::Forward : TReadDirection::Backward;
  auto AtAheadEnd = [&] { return Backward ? Tree.GetAtBOF() : Tree.GetAtEOF(); };
  auto AtBackEnd = [&] { return Backward ? Tree.GetAtEOF() : Tree.GetAtBOF(); };
  // A record found outside the set takes its filter key (if any) along, so
  // that positioning through the filter keys does not meet it again.
  auto DropFilterKey = [&] {
    if (!CurrentRecordIsEmpty()) Upkeep.DropFilterKey(Records.GetCurrentRecord()->Bytes());
  };
  while (!AtAheadEnd()) {
    if (VerifyRecordInSet()) return;
    DropFilterKey();
    Tree.SkipIndexKeys(Backward ? -1 : 1);
    RefreshCurrentRecord(Ahead);
  }
  while (!AtBackEnd()) {
    if (VerifyRecordInSet()) {
      // On the edge record of the set, logically past it.
      Tree.SetCracks(Backward, !Backward);
      return;
    }
    DropFilterKey();
    Tree.SkipIndexKeys(Backward ? 1 : -1);
    RefreshCurrentRecord(Back);
  }
  if (!Tree.GetAtBOF() || !Tree.GetAtEOF() || !CurrentRecordIsEmpty()) {
    Tree.ResetIndexPosition();
    EmptyCurrentRecord();
  }
}

void TCursorNavigation::VerifyRecordPosition() {
  if (Tree.GetRecordCount() == 0) {
    Tree.ResetIndexPosition();
    return;
  }
  if (CurrentRecordIsEmpty()) {
    Tree.VerifyRecordPosition();
    return;
  }
  std::vector<char> Key(MaxKeyBufferSize);
  GetKeyValues(Records.GetCurrentRecord()->Bytes(), Key.data());
  Tree.FindIndexKey(Key.data(), true, true);
}

void TCursorNavigation::RepositionCurrentRecord() {
  if (Tree.GetIsPhysicalNavigation()) {
    if (!CurrentRecordIsEmpty())
      Tree.SetPhysicalPosition(TCursorRecords::GetRecordNo(Records.GetCurrentRecord()->Bytes()));
    Tree.VerifyPhysicalRecordPosition();
  } else {
    // A current record outside the set makes the find walk the index key
    // by key to the set's nearest record. When the set is small against the
    // table, that walk (about physical / count keys) costs more than reading
    // the set's keys (count records): the filter keys, read now when only
    // due, then choose that record with one descent, with the same outcome.
    const TRecord* Current = Records.GetCurrentRecord();
    const TRecordFilter& Filter = Tree.Filters();
    if (Filter.Active && Filter.RecordCount > 0 && !CurrentRecordIsEmpty() &&
        !Filter.Bitmap.IsBitSet(TCursorRecords::GetRecordNo(Current->Bytes()))) {
      const std::int64_t Count = Filter.RecordCount;
      if (Count * Count * KeyStepsPerRecordRead <= Table()->GetPhysicalRecordsUsed())
        Upkeep.ServeFilterKeys();
    }
    VerifyRecordPosition();
  }
  RefreshCurrentRecord(TReadDirection::None);
  VerifyCurrentRecord(TReadDirection::None);
}

// --- Range and filters ----------------------------------------------------------------

void TCursorNavigation::RefreshRangeAndFilters() {
  // The range bounds follow the range's keys; then the filters bring their
  // sets and the combined set up to date (physical order shows the live
  // records).
  Upkeep.UpdateRange();
  Upkeep.RefreshFilters();
}

void TCursorNavigation::RefreshRangeAndFilterUpdate(std::int32_t N, const std::uint8_t* NewRecord,
                                                    const std::uint8_t* OldRecord) {
  Upkeep.UpdateRange();
  Upkeep.RecordChanged(N, NewRecord, OldRecord);
}

void TCursorNavigation::RefreshRangeAndFilterDelete(std::int32_t N, const std::uint8_t* Record) {
  Upkeep.UpdateRange();
  Upkeep.RecordDeleted(N, Record);
}

}  // namespace vorlex
