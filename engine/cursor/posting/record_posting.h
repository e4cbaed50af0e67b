// TRecordPosting: how a cursor writes records. It begins an edit (reading
// the current record again and, by the session's lock protocol, locking it
// now or checking it at the post), and posts an insert, an update or a
// delete as one fixed sequence of steps: the before trigger, the table write
// lock (or the transaction's change detection), the record lock, the
// record's preparation and unique-key checks, the stored record, every index
// key, the full-text keys and BLOBs, the flush of the three files, the
// cursor's new position, the unlocks and the after trigger. A failed write
// asks the engine's error event whether to raise, abort silently (EAbort) or
// try the whole sequence again.
//
// Outside a transaction a failed post leaves nothing of itself behind: the
// table's caches and headers return to their state before it (the table's
// post undo), and writes a failed flush had already made are undone by the
// table's rollback journal. Inside a transaction the transaction's rollback
// rules hold.
//
// The int argument of the engine's trigger and error callbacks is the
// record number: -1 for an insert's before trigger and error event.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/editing/record_editing.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/cursor_upkeep.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/posting/step_ref.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

class TDataCursor;

// How an insert is posted. The defaults are what the dataset components
// and the server pass.
struct TAppendOptions {
  bool Reposition = true;         // range, filters and position follow the new record
  bool CalcHash = true;           // the new record carries its record hash
  bool NoUniqueCheck = false;     // unique keys are not checked first
  bool KeepAutoInc = false;       // autoincrement values of the buffer are kept, even NULL
  bool KeepBufferNumber = false;  // header bytes 1-4 of the buffer are stored (else 0)
  // A failed insert is not taken back in the table's caches. Only for an
  // exclusive private table that its owner empties after such a failure,
  // before anything reads it again (a SELECT's temporary result).
  bool NoPostUndo = false;
  // The record gets no key in any index: its owner fills the indexes from
  // the records once it has appended the last (FillIndexInKeyOrder), and
  // nothing reads the table through an index before then.
  bool NoIndexKeys = false;
};

// How an update is posted.
struct TModifyOptions {
  bool UnlockAfter = true;     // a pessimistic edit's record lock is released
  bool Reposition = true;      // range, filters and position follow the record
  bool NoUniqueCheck = false;  // unique keys are not checked first
};

// How a delete is posted.
struct TDeleteOptions {
  bool Reposition = true;  // range, filters and position follow the removal
};

// Trigger kinds (the engine's trigger callback).
enum class TTriggerKind : std::uint8_t {
  BeforeInsert = 0,
  AfterInsert = 1,
  BeforeUpdate = 2,
  AfterUpdate = 3,
  BeforeDelete = 4,
  AfterDelete = 5,
};

// Operations the engine's error callback is asked about.
enum class TPostOperation : std::uint8_t { Insert = 0, Update = 1, Delete = 3 };

// Answers of the error callback (preset to Raise).
enum class TPostAnswer : std::uint8_t { Raise = 0, Abort = 1, Retry = 2 };

class TRecordPosting {
 public:
  TRecordPosting(TCursorIdentity& AIdentity, const TCursorUpkeep& AUpkeep, TCursorRecords& ARecords,
                 TIndexTree& ATree, TCursorNavigation& ANavigation, TCursorLocks& ALocks,
                 TRecordEditing& AEditing, TCursorBlobs& ABlobs, TCursorTextSearch& AText)
      : Identity(AIdentity),
        Upkeep(AUpkeep),
        Records(ARecords),
        Tree(ATree),
        Navigation(ANavigation),
        Locks(ALocks),
        Editing(AEditing),
        Blobs(ABlobs),
        Text(AText) {}
  TRecordPosting(const TRecordPosting&) = delete;
  TRecordPosting& operator=(const TRecordPosting&) = delete;

  // Begins an edit of the current record; Buffer holds the record as the
  // caller read it. EditRecord becomes the current record. Optimistic: 8708
  // when Buffer's hash differs from it or it is deleted; no lock. Pessimistic:
  // the record is locked (10258 when it cannot be), and unless the cursor is
  // exclusive the same check runs, releasing the lock before 8708. Then the
  // current record is read into Buffer as GetCurrentRecord(Buffer) reads it
  // and its answer returned (0, 8705, 8706, 8709). The table read lock is
  // released at the end, also on failure.
  std::uint16_t GetCurrentRecord(std::uint8_t* Buffer);

  // Inserts Buffer (RecordSize bytes) as a new record; on success Buffer's
  // header bytes 1-4 hold its slot and the cursor's current record is it.
  // 11013 on a read-only cursor; 9729, 9730-9732 and lock and file errors
  // as the error event decides.
  void AppendRecord(std::uint8_t* Buffer, const TAppendOptions& Options = {});
  // Stores Buffer as AppendRecord stores it (the same record ID, hash and
  // bytes in the same slot, the cursor left on the new record), with no
  // index key and none of the steps a table only this cursor reads has no
  // use for: locks, triggers and the error event, full-text words, the
  // saved position and the flush of the header stamps (its owner flushes
  // once after the last row). REQUIRES: an exclusive, trigger-free,
  // temporary table without BLOB, autoincrement or full-text columns,
  // outside a transaction; a failure leaves the table to be emptied by its
  // owner.
  void AppendUnshared(std::uint8_t* Buffer);
  // The cursor stands on record Number, prepared into Image by
  // PrepareUnsharedImage (append_image_steps.h): a caller storing many rows
  // stands it on the last of them before anything reads its position.
  void StandOnImage(const std::uint8_t* Image, std::int32_t Number);
  // Writes Buffer over the current record being edited. 8708 when an
  // optimistic edit's record changed since the edit began. After a failure
  // EditRecord keeps the edit-time image, so the post can be tried again.
  void ModifyRecord(std::uint8_t* Buffer, const TModifyOptions& Options = {});
  // Ends an edit without writing: a pessimistic record lock is released.
  void CancelRecord();
  // Deletes the current record; Buffer is the record as the caller read it
  // (8708 when it differs from the stored one, unless exclusive).
  void DeleteRecord(std::uint8_t* Buffer, const TDeleteOptions& Options = {});

 private:
  // The cursor a remote request carries and the trigger callback names.
  TDataCursor& RemoteCursor() const { return *Identity.GetOwner(); }
  // 11013 when the cursor is read-only.
  void CheckNotReadOnly() const;
  TDataTable& Table() const { return *Identity.GetTable(); }
  bool NoTriggers() const { return Identity.Flags().NoTriggers; }
  bool Pessimistic() const;

  // In line: a post asks twice per row, and most engines have no trigger
  // callback.
  void FireTrigger(TTriggerKind Kind, std::int32_t RecordNumber, std::uint8_t* Record,
                   std::uint8_t* OldRecord) {
    if (TriggersFire()) CallTrigger(Kind, RecordNumber, Record, OldRecord);
  }
  // Whether FireTrigger calls the engine's trigger callback.
  bool TriggersFire() const { return !NoTriggers() && DataEngine().HasTriggerCallback(); }
  void CallTrigger(TTriggerKind Kind, std::int32_t RecordNumber, std::uint8_t* Record,
                   std::uint8_t* OldRecord);
  // Asks the error event about Failure (unless NoTriggers) and returns when
  // it answers retry; raises the failure again, or EAbort, otherwise.
  void AskErrorEvent(TPostOperation Operation, std::int32_t RecordNumber, std::uint8_t* Record,
                     const std::exception_ptr& Failure);
  // 8708 naming the database and the table.
  [[noreturn]] void RaiseRecordChanged() const;
  // Whether two record images carry the same hash.
  static bool SameHash(const std::uint8_t* A, const std::uint8_t* B);
  static bool Deleted(const std::uint8_t* Record);
  // Record Number of the data file's cache, held (no read-ahead).
  void TakeRecord(std::int32_t Number, TRecord*& Record);
  // The stored record takes Image's bytes (a cached-updates table marks it
  // with status 3) and is marked changed. In line, as the two below: every
  // post takes them once or twice per row.
  void StoreImage(TRecord& Stored, const std::uint8_t* Image) {
    std::memcpy(Stored.Bytes(), Image, Stored.Size);
    if (Identity.Flags().IsCacheTable) SetRecordStatus(Stored.Bytes(), RecordStatusCached);
    Stored.Modified = true;
  }
  // Target takes the stored record's bytes and its calculated fields.
  void TakeStoredImage(std::uint8_t* Target, const TRecord& Stored) {
    TakeStoredImage(Target, Stored.Bytes(), Stored.Size);
  }
  // The same from Size stored bytes at Stored.
  void TakeStoredImage(std::uint8_t* Target, const std::uint8_t* Stored, std::size_t Size) {
    Records.CopyStoredRecord(Target, Stored, Size);
    Records.CalculateExpressionFields(Target);
  }
  // Makes each index of the table current in turn, slot 0 first, and runs
  // Step(Slot) on it. A template (index_steps.h): an insert runs it once per
  // row, and its step is then compiled in place rather than called through
  // a reference.
  template <class TStep>
  void ForEachIndex(TStep&& Step);
  // 9729 naming Slot's index when Record's key in it is present already;
  // with OldRecord, only when the key differs from OldRecord's. An append
  // (HoldPathForInsert) keeps the pages the last check passed held for the
  // key insert that follows (given back by a TInsertPathScope).
  enum class TKeyCheck : std::uint8_t { Plain, HoldPathForInsert };
  void CheckUniqueKeys(const std::uint8_t* Record, const std::uint8_t* OldRecord,
                       TKeyCheck Check = TKeyCheck::Plain);
  // One try of each sequence's writing steps, from the write lock to its
  // release. Written is set once the change is stored and flushed; a
  // failure before that leaves nothing of the change behind.
  void WriteAppend(std::uint8_t* Buffer, const TAppendOptions& Options, std::int32_t& Written);
  // The new record Number's image prepared from Buffer in the work record
  // (autoincrement values, validity, record ID, hash), as every append
  // prepares it; returns the image.
  std::uint8_t* PrepareAppendImage(const std::uint8_t* Buffer, std::int32_t Number,
                                   const TAppendOptions& Options);
  // The cursor stands on the record just stored in slot Number (its Size
  // stored bytes at Stored), and Buffer's header carries the slot.
  void StandOnAppended(const std::uint8_t* Stored, std::size_t Size, std::int32_t Number,
                       std::uint8_t* Buffer);
  void WriteModify(std::uint8_t* Buffer, const TModifyOptions& Options, bool& Written);
  void WriteDelete(std::uint8_t* Buffer, const TDeleteOptions& Options, bool& Written);
  // After a failed write: the current record and index as they were before
  // it, and with Reposition the position found again.
  void RestorePosition(std::uint8_t IndexPos, std::span<const std::uint8_t> Current,
                       bool Reposition);
  // The write lock outside a transaction, change detection inside one.
  // True when it took the table write lock: EndWrite is told so, and lets
  // go of exactly what was taken without asking about the transaction again.
  bool BeginWrite();
  void EndWrite(bool TableWriteLocked);
  // What a write leaves to the steps after it: the index position before
  // the write, the record it locked (0: none) and whether BeginWrite took
  // the table write lock.
  struct TWriteTry {
    std::uint8_t SavedIndexPos = 0;
    std::int32_t LockedRecord = 0;
    bool TableWriteLocked = false;
  };
  // The steps every failed write runs, in this order, each also when one
  // before it failed: RestorePosition to Try's index, the record lock of
  // Try.LockedRecord let go (0: none was taken), EndWrite. Their own
  // failures are dropped: the write's failure is the one to report.
  void AbandonWrite(const TWriteTry& Try, std::span<const std::uint8_t> Current, bool Reposition);
  // The frame of each sequence's writing steps: BeginWrite, the current
  // record and index saved, then Steps under the table's post undo, kept
  // when they finish. Steps sets LockedRecord once it holds a record lock.
  // A failure undoes the post, runs AbandonWrite and is raised again.
  // Without PostUndo the steps run without the undo (TAppendOptions::NoPostUndo).
  TWriteTry TryWrite(bool Reposition, TStepRef<void(std::int32_t& LockedRecord)> Steps,
                     bool PostUndo = true);

  // --- BLOB steps (blob_steps.cpp) -------------------------------------------
  // A post's BLOB writing in its order, for a table with BLOB fields:
  // new signatures, the changed buffers written, their first blocks into
  // Stored, the internal buffers freed. True when any BLOB was written.
  bool WriteRecordBlobs(std::uint8_t* Stored, bool Deleting);
  // New signatures for the record's changed BLOB buffers.
  void UpdateBlobSignatures(std::uint8_t* Stored, bool Deleting);
  // Writes or removes the changed BLOB buffers: true when any was.
  bool FlushBlobBuffers();
  // The first block numbers of the written BLOBs into the record's fields.
  void UpdateBlobBlocks(std::uint8_t* Stored, bool Deleting);
  // Frees the BLOB buffers opened internally (All: every one).
  void FreeAllBlobs(bool All);
  // Empties every BLOB of a record being deleted.
  void DeleteAllBlobs(std::uint8_t* Stored);
  // Frees the BLOB copies the trigger callbacks opened in Record.
  void FreeBlobCopies(std::uint8_t* Record);

  // --- Full-text steps (text_steps.cpp) --------------------------------------
  // Number is the slot the record was stored in: an inserted image carries
  // no record number of its own.
  void AddTextIndexes(const std::uint8_t* Stored, std::int32_t Number);
  // True when a full-text key changed.
  bool ModifyTextIndexes(const std::uint8_t* NewRecord, const std::uint8_t* OldRecord);
  void RemoveTextIndexes(const std::uint8_t* Stored);

  TCursorIdentity& Identity;
  const TCursorUpkeep& Upkeep;
  TCursorRecords& Records;
  TIndexTree& Tree;
  TCursorNavigation& Navigation;
  TCursorLocks& Locks;
  TRecordEditing& Editing;
  TCursorBlobs& Blobs;
  TCursorTextSearch& Text;
};

}  // namespace vorlex
