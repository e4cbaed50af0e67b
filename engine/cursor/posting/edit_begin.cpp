// The beginning and the cancelling of an edit. Under pessimistic locking
// the record is locked from the edit's beginning to its post or cancel;
// under optimistic locking nothing is locked until the post, which then
// checks that the record is still the one the edit began with.
#include <cstring>

#include "engine/cursor/posting/record_posting.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

std::uint16_t TRecordPosting::GetCurrentRecord(std::uint8_t* Buffer) {
  if (Identity.GetIsRemote()) {
    // The server begins the edit and takes the lock; the table records it
    // as this session's.
    const std::uint16_t Code =
        RemoteCursorRequests(Identity).EditCurrentRecord(RemoteCursor(), Buffer);
    if (Code == 0 && Pessimistic()) Locks.LockRecord(0);
    return Code;
  }
  std::int32_t Locked = 0;
  try {
    Upkeep.DetectChanges();
    const std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
    std::uint8_t* Edit = Records.GetEditRecord()->Bytes();
    std::memcpy(Edit, Current, Records.GetRecordSize());
    if (!Pessimistic()) {
      if (!SameHash(Buffer, Edit) || Deleted(Current)) RaiseRecordChanged();
    } else {
      const std::int32_t Number = TCursorRecords::GetRecordNo(Edit);
      Locks.LockRecord(Number);
      Locked = Number;
      // The lock may have brought another session's change in.
      Current = Records.GetCurrentRecord()->Bytes();
      if (!Identity.Flags().Exclusive && (!SameHash(Buffer, Current) || Deleted(Current))) {
        Locks.UnlockRecord(Number);
        RaiseRecordChanged();
      }
    }
  } catch (...) {
    try {
      Table().ReadUnlockTable();
    } catch (...) {
      // The edit's own failure is the one to report.
    }
    throw;
  }
  // The crack flags decide the answer; the read lock is released at its end.
  try {
    return Navigation.GetCurrentRecord(Buffer);
  } catch (...) {
    // The edit did not begin: its record lock goes with it.
    if (Locked != 0) {
      try {
        Locks.UnlockRecord(Locked);
      } catch (...) {
        // The read's own failure is the one to report.
      }
    }
    throw;
  }
}

void TRecordPosting::CancelRecord() {
  if (Identity.GetIsRemote()) {
    RemoteCursorRequests(Identity).CancelRecord(RemoteCursor());
    if (Pessimistic()) Locks.UnlockRecord(0, TUnlockReach::LocalOnly);
    return;
  }
  if (Pessimistic())
    Locks.UnlockRecord(TCursorRecords::GetRecordNo(Records.GetCurrentRecord()->Bytes()));
  Records.ClearRecord(Records.GetEditRecord()->Bytes());
}

}  // namespace vorlex
