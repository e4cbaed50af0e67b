// Updating the record being edited: the before trigger, the write lock, an
// optimistic edit's check that nobody changed the record since it began,
// the record prepared and checked against the unique indexes, then stored
// with the keys that changed, its full-text words and BLOBs, the files
// flushed, the position found again, the locks released and the after
// trigger. After a failure EditRecord keeps the edit-time image, so the
// post can be tried again.
#include <array>
#include <cstring>

#include "engine/cursor/posting/index_steps.h"
#include "engine/cursor/posting/post_scopes.h"
#include "engine/cursor/posting/post_sequence.h"
#include "engine/cursor/posting/record_posting.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

void TRecordPosting::ModifyRecord(std::uint8_t* Buffer, const TModifyOptions& Options) {
  CheckNotReadOnly();
  if (Identity.GetIsRemote()) {
    const std::int32_t Locked = Identity.RemoteState().PhysicalNumber;
    RemoteCursorRequests(Identity).ModifyRecord(RemoteCursor(), Buffer, Options.UnlockAfter,
                                                Options.Reposition);
    if (Options.UnlockAfter && Pessimistic() && Table().RecordIsLocked(Locked))
      Locks.UnlockRecord(Locked, TUnlockReach::LocalOnly);
    return;
  }
  std::uint8_t* Edit = Records.GetEditRecord()->Bytes();
  const bool FreeCopies = !NoTriggers() && Records.GetBlobFieldCount() > 0;
  bool Written = false;
  // A failed post keeps the edit record: the caller may post it again.
  RunPostSequence(
      [] {},
      [&] {
        if (!Written) {
          FireTrigger(TTriggerKind::BeforeUpdate,
                      TCursorRecords::GetRecordNo(Records.GetCurrentRecord()->Bytes()), Buffer,
                      Edit);
          WriteModify(Buffer, Options, Written);
        }
        std::uint8_t* Work = Records.GetWorkRecord()->Bytes();
        FireTrigger(TTriggerKind::AfterUpdate, TCursorRecords::GetRecordNo(Work), Work, Edit);
      },
      [&](const std::exception_ptr& Failure) {
        AskErrorEvent(TPostOperation::Update, TCursorRecords::GetRecordNo(Edit), Buffer, Failure);
      },
      [&] {
        if (FreeCopies) FreeBlobCopies(Edit);
      },
      [&] {
        if (FreeCopies) FreeBlobCopies(Edit);
        Records.ClearRecord(Edit);
      });
}

void TRecordPosting::WriteModify(std::uint8_t* Buffer, const TModifyOptions& Options,
                                 bool& Written) {
  const std::uint8_t* Edit = Records.GetEditRecord()->Bytes();
  std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
  const bool Optimistic = !Pessimistic();
  std::int32_t Number = 0;
  const TWriteTry Try = TryWrite(Options.Reposition, [&](std::int32_t& LockedRecord) {
    if (Optimistic && !Identity.Flags().Exclusive) {
      if (!SameHash(Edit, Current) || Deleted(Current)) RaiseRecordChanged();
      Blobs.CheckBlobSignatures(Current, Edit);
      const std::int32_t EditNumber = TCursorRecords::GetRecordNo(Edit);
      Locks.LockRecord(EditNumber);
      LockedRecord = EditNumber;
    }
    Number = TCursorRecords::GetRecordNo(Current);

    TRecord& WorkRecord = *Records.GetWorkRecord();
    std::uint8_t* Work = WorkRecord.Bytes();
    std::memcpy(Work, Buffer, Records.GetRecordSize());
    WorkRecord.SetNumber(Number);
    TCursorRecords::PutRecordNo(Number, Work);
    if (Records.GetNeedsValidityCheck()) Editing.CheckRecordValidity(Work);
    if (!Identity.Flags().KeepRecordIDs)
      TCursorRecords::PutRecordID(TCursorRecords::GetRecordID(Current), Work);
    if (!Identity.Flags().IsCacheTable) {
      TMD5Digest Digest{};
      Editing.CalcRecordHash(Work, Digest);
      TCursorRecords::PutRecordHash(Digest, Work);
    }
    if (!Options.NoUniqueCheck) CheckUniqueKeys(Work, Current);

    THeldRecordScope Held(Records);
    TakeRecord(Number, Held.Slot());
    TRecord& Stored = Held.Get();
    StoreImage(Stored, Work);
    Editing.SetRecordID(Stored.Bytes(), TNumberingStage::Stored);

    bool KeysChanged = false;
    // On the stack and not cleared, as in CheckUniqueKeys: GetKeyValues
    // builds every byte the comparison reads, and a heap block of this size
    // per row costs more than the comparison itself.
    std::array<char, MaxKeyBufferSize> OldKey;
    std::array<char, MaxKeyBufferSize> NewKey;
    ForEachIndex([&](std::uint8_t) {
      Navigation.GetKeyValues(Current, OldKey.data());
      Navigation.GetKeyValues(Stored.Bytes(), NewKey.data());
      if (std::memcmp(OldKey.data(), NewKey.data(), Tree.GetKeyLength()) == 0) return;
      Tree.UpdateIndexKey(OldKey.data(), NewKey.data(), Number);
      KeysChanged = true;
    });
    const bool TextKeysChanged = ModifyTextIndexes(Stored.Bytes(), Current);
    if (!KeysChanged) KeysChanged = TextKeysChanged;
    bool BlobsChanged = false;
    if (Records.GetBlobFieldCount() > 0) {
      BlobsChanged = WriteRecordBlobs(Stored.Bytes(), false);
    }
    TakeStoredImage(Current, Stored);
    TakeStoredImage(Work, Stored);
    Held.Release();

    Locks.FlushBuffers(
        {.DataChanged = true, .IndexChanged = KeysChanged, .BlobChanged = BlobsChanged});
  });
  Written = true;
  std::exception_ptr First;
  if (Options.UnlockAfter && !Optimistic)
    KeepFirstFailure(First, [&] { Locks.UnlockRecord(Number); });
  KeepFirstFailure(First, [&] {
    Tree.InternalSetIndexPos(Try.SavedIndexPos);
    if (!Options.Reposition) return;
    Navigation.RefreshRangeAndFilterUpdate(Number, Current, Edit);
    Navigation.RepositionCurrentRecord();
  });
  if (Try.LockedRecord != 0) KeepFirstFailure(First, [&] { Locks.UnlockRecord(Try.LockedRecord); });
  KeepFirstFailure(First, [&] { EndWrite(Try.TableWriteLocked); });
  if (First) std::rethrow_exception(First);
}

}  // namespace vorlex
