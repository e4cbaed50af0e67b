#include "engine/sql/execution/later_result_keys.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

void EmptyQuietly(TDataCursor& Result) {
  try {
    Result.EmptyTable();
  } catch (...) {
    // The next execution empties it before anything is appended.
  }
}

}  // namespace

TLaterResultKeys::TLaterResultKeys(TDataCursor& Result, bool Allowed, std::int64_t ExpectedRows)
    : FResult(Result) {
  FActive = Allowed && ExpectedRows >= MinimumExpectedRows && Result.Flags().IsTemporary &&
            !Result.Flags().KeepRecordIDs && !Result.Identity().GetIsRemote() &&
            Result.GetIndexCount() == 0 && Result.GetTable()->GetRecordCount() == 0;
}

TLaterResultKeys::~TLaterResultKeys() {
  if (FActive) EmptyQuietly(FResult);
}

void TLaterResultKeys::Finish() {
  if (!FActive) return;
  FActive = false;
  TCursorLocks& Locks = FResult.Locks();
  try {
    Locks.InternalWriteLockTable();
    try {
      FResult.Indexes().FillIndexInKeyOrder(PrimaryIndexSlot);
      Locks.FlushBuffers(false, false, false, true, false);
    } catch (...) {
      Locks.InternalWriteUnlockTable();
      throw;
    }
    Locks.InternalWriteUnlockTable();
    // The cursor's range and counts were taken while the index was empty.
    FResult.ForceRefresh();
  } catch (...) {
    EmptyQuietly(FResult);
    throw;
  }
}

}  // namespace vorlex
