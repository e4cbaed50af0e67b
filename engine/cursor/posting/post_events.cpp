// What the three post sequences share: the trigger and error events, the
// write lock or transaction check that opens a write, the frame of a
// write's try, the record-changed error and the unique-key check.
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/posting/post_scopes.h"
#include "engine/cursor/posting/record_posting.h"
#include "engine/cursor/structure/cursor_guards.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// The session's lock protocol that locks a record when its edit begins.
constexpr std::uint8_t PessimisticLocking = 0;

// The widest current record a write saves on the stack.
constexpr std::size_t LocalImageSize = 1024;

}  // namespace

bool TRecordPosting::Pessimistic() const {
  const TDataSession* Session = Identity.GetDataSession();
  return Session == nullptr || Session->LockProtocol == PessimisticLocking;
}

void TRecordPosting::CallTrigger(TTriggerKind Kind, std::int32_t RecordNumber, std::uint8_t* Record,
                                 std::uint8_t* OldRecord) {
  DataEngine().Trigger(static_cast<std::uint8_t>(Kind), Identity.GetDataSession(),
                       Identity.GetDirectory(), Identity.GetOwner(), RecordNumber,
                       reinterpret_cast<char*>(Record), reinterpret_cast<char*>(OldRecord));
}

void TRecordPosting::AskErrorEvent(TPostOperation Operation, std::int32_t RecordNumber,
                                   std::uint8_t* Record, const std::exception_ptr& Failure) {
  if (NoTriggers()) std::rethrow_exception(Failure);
  auto Answer = static_cast<std::uint8_t>(TPostAnswer::Raise);
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& E) {
    DataEngine().Error(static_cast<std::uint8_t>(Operation), Identity.GetDataSession(),
                       Identity.GetDirectory(), Identity.GetOwner(), RecordNumber,
                       reinterpret_cast<char*>(Record), E, Answer);
  }
  switch (static_cast<TPostAnswer>(Answer)) {
    case TPostAnswer::Retry:
      return;
    case TPostAnswer::Abort:
      throw EAbort();
    default:
      std::rethrow_exception(Failure);
  }
}

void TRecordPosting::RaiseRecordChanged() const {
  RaiseEngineError(VORLEX_KEYORRECDELETED, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                            .TableName = Identity.GetTableName()});
}

bool TRecordPosting::SameHash(const std::uint8_t* A, const std::uint8_t* B) {
  return GetRecordHash(A) == GetRecordHash(B);
}

bool TRecordPosting::Deleted(const std::uint8_t* Record) {
  return GetRecordStatus(Record) == RecordStatusDeleted;
}

void TRecordPosting::CheckUniqueKeys(const std::uint8_t* Record, const std::uint8_t* OldRecord,
                                     TKeyCheck Check) {
  // On the stack: a post is made once per row, and a heap block of this
  // size per row costs more than the check itself. Not cleared first:
  // GetKeyValues clears the key's length before it builds the key.
  std::array<char, MaxKeyBufferSize> Key;
  std::array<char, MaxKeyBufferSize> OldKey;
  const std::uint8_t Last = Table().GetIndexCount();
  for (std::uint8_t Slot = PrimaryIndexSlot; Slot <= Last; ++Slot) {
    if (!Tree.IsUniqueIndex(Slot)) continue;
    Tree.InternalSetIndexPos(Slot);
    Navigation.GetKeyValues(Record, Key.data());
    if (OldRecord != nullptr) {
      Navigation.GetKeyValues(OldRecord, OldKey.data());
      if (std::memcmp(Key.data(), OldKey.data(), Tree.GetKeyLength()) == 0) continue;
    }
    const bool Present = Check == TKeyCheck::HoldPathForInsert
                             ? Tree.CheckKeyBeforeInsert(Key.data())
                             : Tree.CheckForKeyViolation(Key.data());
    if (Present) Tree.RaiseKeyViolationError();
  }
}

void TRecordPosting::CheckNotReadOnly() const {
  // The names are made only for the error: every insert passes here.
  if (Identity.Flags().ReadOnly)
    vorlex::CheckNotReadOnly({Identity.GetProperDataDirectoryName(), Identity.GetProperTableName()},
                             true);
}

bool TRecordPosting::BeginWrite() {
  if (Identity.GetInTransaction()) {
    Upkeep.TakeOverChanges();
    return false;
  }
  Locks.InternalWriteLockTable();
  return true;
}

void TRecordPosting::EndWrite(bool TableWriteLocked) {
  if (TableWriteLocked) Locks.InternalWriteUnlockTable();
}

void TRecordPosting::AbandonWrite(const TWriteTry& Try, std::span<const std::uint8_t> Current,
                                  bool Reposition) {
  std::exception_ptr Ignored;
  KeepFirstFailure(Ignored, [&] { RestorePosition(Try.SavedIndexPos, Current, Reposition); });
  if (Try.LockedRecord != 0)
    KeepFirstFailure(Ignored, [&] { Locks.UnlockRecord(Try.LockedRecord); });
  KeepFirstFailure(Ignored, [&] { EndWrite(Try.TableWriteLocked); });
}

TRecordPosting::TWriteTry TRecordPosting::TryWrite(bool Reposition,
                                                   TStepRef<void(std::int32_t& LockedRecord)> Steps,
                                                   bool PostUndo) {
  const bool Locked = BeginWrite();
  TWriteTry Try{.SavedIndexPos = Tree.GetIndexPos(), .TableWriteLocked = Locked};
  // The current record as it stands, on the stack for all but the widest
  // records: a write is made once per row, and a heap copy per row costs
  // more than most of its steps.
  const std::size_t Size = Records.GetRecordSize();
  std::array<std::uint8_t, LocalImageSize> Local;
  std::vector<std::uint8_t> Wide;
  std::uint8_t* Saved = Local.data();
  if (Size > Local.size()) {
    Wide.resize(Size);
    Saved = Wide.data();
  }
  std::memcpy(Saved, Records.GetCurrentRecord()->Bytes(), Size);
  const std::span<const std::uint8_t> SavedCurrent(Saved, Size);
  try {
    // Inside a transaction (no table write lock taken) the table keeps no
    // undo of a post, its rollback rules hold: the undo's scope would only
    // ask the table three times per row to learn that.
    if (!PostUndo || !Locked) {
      Steps(Try.LockedRecord);
      return Try;
    }
    TPostUndoScope Undo(Table());
    try {
      Steps(Try.LockedRecord);
      Undo.Keep();
    } catch (...) {
      Undo.Undo();
      throw;
    }
  } catch (...) {
    // Nothing was written: the position is found again without the change.
    AbandonWrite(Try, SavedCurrent, Reposition);
    throw;
  }
  return Try;
}

void TRecordPosting::TakeRecord(std::int32_t Number, TRecord*& Record) {
  // Under the write lock another process's change is reported at most once.
  if (!Records.GetRecord(Number, false, 0, Record, false) &&
      !Records.GetRecord(Number, false, 0, Record, false))
    RaiseEngineError(VORLEX_HEADERCORRUPT, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                            .TableName = Identity.GetProperTableName()});
}

void TRecordPosting::RestorePosition(std::uint8_t IndexPos, std::span<const std::uint8_t> Current,
                                     bool Reposition) {
  std::memcpy(Records.GetCurrentRecord()->Bytes(), Current.data(), Current.size());
  Tree.InternalSetIndexPos(IndexPos);
  if (Reposition) Navigation.RepositionCurrentRecord();
}

}  // namespace vorlex
