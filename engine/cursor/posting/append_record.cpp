// Inserting a record: the before trigger, the write lock, a free slot and
// its record lock, the record prepared (autoincrement values, validity,
// record ID, hash) and checked against the unique indexes, then stored with
// a key in every index, its full-text words and BLOBs, the files flushed,
// the position found again, the locks released and the after trigger.
#include <array>
#include <cstring>
#include <vector>

#include "engine/cursor/posting/append_image_steps.h"
#include "engine/cursor/posting/index_steps.h"
#include "engine/cursor/posting/post_scopes.h"
#include "engine/cursor/posting/post_sequence.h"
#include "engine/cursor/posting/record_posting.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

void TRecordPosting::AppendRecord(std::uint8_t* Buffer, const TAppendOptions& Options) {
  CheckNotReadOnly();
  if (Identity.GetIsRemote()) {
    // The server applies its own flags; only Reposition travels.
    RemoteCursorRequests(Identity).AppendRecord(RemoteCursor(), Buffer, Options.Reposition);
    return;
  }
  std::uint8_t* Edit = Records.GetEditRecord()->Bytes();
  // The slot of the record once it is stored: a retry asked for after that
  // point must not store it twice, so it repeats only the after trigger.
  std::int32_t Written = 0;
  // Each try starts from an empty edit record. Only the triggers and the
  // error event see it before the post clears it at its end, and the write
  // itself never touches it: the clear is made when one of them is about
  // to be called, so that a post without triggers that succeeds clears it
  // once.
  bool ClearOwed = false;
  const auto SettleEdit = [&] {
    if (!ClearOwed) return;
    Records.ClearRecord(Edit);
    ClearOwed = false;
  };
  // The before trigger runs outside the error event's reach: its failure
  // ends the post.
  RunPostSequence(
      [&] {
        ClearOwed = true;
        if (Written == 0 && TriggersFire()) {
          SettleEdit();
          CallTrigger(TTriggerKind::BeforeInsert, -1, Buffer, Edit);
        }
      },
      [&] {
        if (Written == 0) WriteAppend(Buffer, Options, Written);
        if (TriggersFire()) {
          SettleEdit();
          CallTrigger(TTriggerKind::AfterInsert, Written, Records.GetCurrentRecord()->Bytes(),
                      Edit);
        }
      },
      [&](const std::exception_ptr& Failure) {
        SettleEdit();
        AskErrorEvent(TPostOperation::Insert, -1, Buffer, Failure);
      },
      [&] { Records.ClearRecord(Edit); }, [&] { Records.ClearRecord(Edit); });
}

void TRecordPosting::WriteAppend(std::uint8_t* Buffer, const TAppendOptions& Options,
                                 std::int32_t& Written) {
  std::int32_t Number = 0;
  // Whether the append holds a record lock of its own to let go of.
  bool Unlock = false;
  const auto Steps = [&](std::int32_t& LockedRecord) {
    Number = Records.GetNextFreeRecordNumber();
    if (!Locks.KeepAppendedRecordLock(Number)) {
      Locks.LockRecord(Number);
      LockedRecord = Number;
      Unlock = true;
    }

    std::uint8_t* Work = PrepareAppendImage(Buffer, Number, Options);
    // The last unique-key check's pages serve the key insert below when
    // nothing changed them in between.
    TInsertPathScope HeldPath(Tree);
    if (!Options.NoUniqueCheck) CheckUniqueKeys(Work, nullptr, TKeyCheck::HoldPathForInsert);

    THeldRecordScope Held(Records);
    Records.GetNextFreeRecord(Held.Slot());
    TRecord& Stored = Held.Get();
    // Every byte of the slot is written from the prepared image.
    StoreImage(Stored, Work);
    Navigation.IncTotalRecordCount();
    if (Records.GetHasAutoIncFields())
      Editing.SetAutoIncFields(Stored.Bytes(), TNumberingStage::Stored);
    Editing.SetRecordID(Stored.Bytes(), TNumberingStage::Stored);

    // Not cleared first: GetKeyValues clears the key's length itself.
    std::array<char, MaxKeyBufferSize> Key;
    if (!Options.NoIndexKeys) {
      ForEachIndex([&](std::uint8_t) {
        // The index whose path the unique-key check holds has its key
        // already: the check built it from the prepared image, which the
        // stored record repeats byte for byte (but for a cached-updates
        // status, which no key holds), and the steps since change no key.
        // The check's own copy is handed back: the insert knows it for the
        // key of its path without comparing it.
        if (const char* Checked = Tree.HeldInsertKey()) {
          Tree.AddIndexKey(Checked, Number);
        } else {
          Navigation.GetKeyValues(Stored.Bytes(), Key.data());
          Tree.AddIndexKey(Key.data(), Number);
        }
      });
    }
    // Asked here first: most tables have no full-text index, and the step
    // is then not entered at all.
    if (Text.HasIndexedFields()) AddTextIndexes(Stored.Bytes(), Number);
    bool BlobsChanged = false;
    if (Records.GetBlobFieldCount() > 0) {
      BlobsChanged = WriteRecordBlobs(Stored.Bytes(), false);
    }
    StandOnAppended(Stored.Bytes(), Stored.Size, Number, Buffer);
    Held.Release();

    Locks.FlushBuffers({.DataChanged = true, .IndexChanged = true, .BlobChanged = BlobsChanged});
  };
  const TWriteTry Try = TryWrite(Options.Reposition, Steps, !Options.NoPostUndo);
  Written = Number;
  std::exception_ptr First;
  KeepFirstFailure(First, [&] {
    Tree.InternalSetIndexPos(Try.SavedIndexPos);
    if (!Options.Reposition) return;
    // The cursor now stands on the new record, no longer before the first
    // or after the last of the set it had (an empty table's cursor has both
    // flags): finding the position again keeps the flags it is given, and
    // the old ones would leave it off the record it just wrote.
    Tree.ClearCracks();
    const std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
    Navigation.RefreshRangeAndFilterUpdate(Number, Current, Current);
    Navigation.RepositionCurrentRecord();
  });
  if (Unlock) KeepFirstFailure(First, [&] { Locks.UnlockRecord(Number); });
  KeepFirstFailure(First, [&] { EndWrite(Try.TableWriteLocked); });
  if (First) std::rethrow_exception(First);
}

// Compiled into its callers: an insert runs it once per row.
[[gnu::always_inline]] inline std::uint8_t* TRecordPosting::PrepareAppendImage(
    const std::uint8_t* Buffer, std::int32_t Number, const TAppendOptions& Options) {
  TRecord& WorkRecord = *Records.GetWorkRecord();
  std::uint8_t* Work = WorkRecord.Bytes();
  std::memcpy(Work, Buffer, Records.GetRecordSize());
  WorkRecord.SetNumber(Number);
  PrepareCopiedImage(Records, Editing, Work, Options);
  return Work;
}

void PrepareCopiedImage(TCursorRecords& Records, TRecordEditing& Editing, std::uint8_t* Image,
                        const TAppendOptions& Options) {
  if (!Options.KeepBufferNumber) TCursorRecords::PutRecordNo(0, Image);
  if (Records.GetHasAutoIncFields() && !Options.KeepAutoInc)
    Editing.SetAutoIncFields(Image, TNumberingStage::Prepared);
  if (Records.GetNeedsValidityCheck()) Editing.CheckRecordValidity(Image);
  Editing.SetRecordID(Image, TNumberingStage::Prepared);
  if (!Options.CalcHash) return;
  TMD5Digest Digest{};
  Editing.CalcRecordHash(Image, Digest);
  TCursorRecords::PutRecordHash(Digest, Image);
}

void TRecordPosting::StandOnAppended(const std::uint8_t* Stored, std::size_t Size,
                                     std::int32_t Number, std::uint8_t* Buffer) {
  TakeStoredImage(Records.GetCurrentRecord()->Bytes(), Stored, Size);
  // The stored header carries no number; a current record carries its
  // slot's, or finding the position again would take it for none.
  TCursorRecords::PutRecordNo(Number, Records.GetCurrentRecord()->Bytes());
  Tree.SetPhysicalPosition(Number);
  TCursorRecords::PutRecordNo(Number, Buffer);
}

void TRecordPosting::AppendUnshared(std::uint8_t* Buffer) {
  // The image is prepared aside, as a post prepares it: a failed step
  // leaves no slot taken.
  const std::int32_t Number = Records.GetNextFreeRecordNumber();
  const std::uint8_t* Work = PrepareAppendImage(Buffer, Number, TAppendOptions{});
  THeldRecordScope Held(Records);
  Records.GetNextFreeRecord(Held.Slot());
  TRecord& Stored = Held.Get();
  StoreImage(Stored, Work);
  Navigation.IncTotalRecordCount();
  Editing.SetRecordID(Stored.Bytes(), TNumberingStage::Stored);
  StandOnAppended(Stored.Bytes(), Stored.Size, Number, Buffer);
}

}  // namespace vorlex
