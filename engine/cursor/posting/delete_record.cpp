// Deleting the current record: the before trigger, the write lock, the
// check that the caller's record is the stored one, the record lock, every
// index key, full-text word and BLOB of the record removed and its slot put
// on the free chain, the files flushed, the position found again, the locks
// released and the after trigger.
#include <array>
#include <cstring>

#include "engine/cursor/posting/index_steps.h"
#include "engine/cursor/posting/post_scopes.h"
#include "engine/cursor/posting/post_sequence.h"
#include "engine/cursor/posting/record_posting.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

// The local path keeps its state in Edit, a copy of the record being deleted that supplies the
// number, the triggers' old image and the error event's number, and in Written, which lets a retry
// after a finished delete repeat only the after trigger.
void TRecordPosting::DeleteRecord(std::uint8_t* Buffer, const TDeleteOptions& Options) {
  CheckNotReadOnly();
  if (Identity.GetIsRemote()) {
    RemoteCursorRequests(Identity).DeleteRecord(RemoteCursor(), Buffer, Options.Reposition);
    return;
  }
  std::uint8_t* Edit = Records.GetEditRecord()->Bytes();
  const bool FreeCopies = !NoTriggers() && Records.GetBlobFieldCount() > 0;
  bool Written = false;
  const auto Release = [&] {
    if (FreeCopies) FreeBlobCopies(Edit);
    Records.ClearRecord(Edit);
  };
  // The first step is empty because the before trigger runs inside the retried step, so its
  // failure reaches the error event, unlike an insert's. Release stands for both endings, so a
  // failed delete keeps no edit record either.
  RunPostSequence([] {},
                  [&] {
                    if (!Written) {
                      std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
                      std::memcpy(Edit, Current, Records.GetRecordSize());
                      FireTrigger(TTriggerKind::BeforeDelete, TCursorRecords::GetRecordNo(Current),
                                  Current, Edit);
                      WriteDelete(Buffer, Options, Written);
                    }
                    // The after trigger gets a cleared record carrying only the number. That
                    // number is read from Edit because WriteDelete may have moved the current
                    // record to another row by now.
                    TRecord& WorkRecord = *Records.GetWorkRecord();
                    std::uint8_t* Work = WorkRecord.Bytes();
                    const std::int32_t Number = TCursorRecords::GetRecordNo(Edit);
                    Records.ClearRecord(Work);
                    WorkRecord.SetNumber(Number);
                    TCursorRecords::PutRecordNo(Number, Work);
                    FireTrigger(TTriggerKind::AfterDelete, Number, Work, Edit);
                  },
                  [&](const std::exception_ptr& Failure) {
                    AskErrorEvent(TPostOperation::Delete, TCursorRecords::GetRecordNo(Edit), Buffer,
                                  Failure);
                  },
                  Release, Release);
}

void TRecordPosting::WriteDelete(std::uint8_t* Buffer, const TDeleteOptions& Options,
                                 bool& Written) {
  const std::uint8_t* Edit = Records.GetEditRecord()->Bytes();
  std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
  const std::int32_t Number = TCursorRecords::GetRecordNo(Edit);
  const TWriteTry Try = TryWrite(Options.Reposition, [&](std::int32_t& LockedRecord) {
    // This runs once the write has begun but before anything is changed, so a stale Buffer ends
    // the delete with nothing to undo.
    if (!Identity.Flags().Exclusive && (!SameHash(Buffer, Current) || Deleted(Current)))
      RaiseRecordChanged();
    Locks.LockRecord(Number);
    // Noted only once the lock is held: AbandonWrite unlocks whatever is nonzero here.
    LockedRecord = Number;

    THeldRecordScope Held(Records);
    TakeRecord(Number, Held.Slot());
    TRecord& Stored = Held.Get();
    StoreImage(Stored, Current);
    // On the stack, as in CheckUniqueKeys: GetKeyValues builds the key.
    std::array<char, MaxKeyBufferSize> Key;
    // The keys are built from the slot's bytes, so they are removed before the slot goes on the
    // free chain. The walk leaves another index selected, hence the saved position set again after
    // the write.
    ForEachIndex([&](std::uint8_t) {
      Navigation.GetKeyValues(Stored.Bytes(), Key.data());
      Tree.RemoveIndexKey(Key.data());
    });
    Navigation.DecTotalRecordCount();
    bool BlobsChanged = false;
    if (Records.GetBlobFieldCount() > 0) {
      DeleteAllBlobs(Stored.Bytes());
      RemoveTextIndexes(Stored.Bytes());
      // Passing true skips new signatures; the changed BLOB buffers are still flushed.
      BlobsChanged = WriteRecordBlobs(Stored.Bytes(), true);
    } else {
      RemoveTextIndexes(Stored.Bytes());
    }
    Records.SetNextFreeRecord(&Stored);
    TakeStoredImage(Current, Stored);
    Held.Release();

    Locks.FlushBuffers({.DataChanged = true, .IndexChanged = true, .BlobChanged = BlobsChanged});
  });
  // Set before the steps below, as one of them may still fail and a retry must not delete twice.
  Written = true;
  std::exception_ptr First;
  KeepFirstFailure(First, [&] {
    Tree.InternalSetIndexPos(Try.SavedIndexPos);
    if (!Options.Reposition) return;
    Navigation.RefreshRangeAndFilterDelete(Number, Buffer);
    Navigation.RepositionCurrentRecord();
  });
  // Needs no condition, since a delete that gets here has locked Number itself.
  KeepFirstFailure(First, [&] { Locks.UnlockRecord(Number); });
  KeepFirstFailure(First, [&] { EndWrite(Try.TableWriteLocked); });
  if (First) std::rethrow_exception(First);
}

}  // namespace vorlex
