// The table object's side of the rollback journal: what a flush journals
// before it overwrites the table's files, and the recovery of journals that
// dead writers left.
#include <algorithm>
#include <vector>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/invariant.h"
#include "engine/storage/journal/journal_kill_point.h"
#include "engine/storage/journal/journal_measure_switch.h"
#include "engine/storage/journal/journal_recovery.h"
#include "engine/storage/journal/kept_journal_files.h"
#include "engine/storage/journal/table_swap_record.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/data_table_locks.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The write locks a recovery takes, released when it ends. Only the write
// region is taken: every writer holds it from its journal's first write to
// its deletion.
class TRecoveryLocks : public TJournalLocker {
 public:
  TRecoveryLocks(TDataDirectoryLocks* ADirectoryLocks, TDataTableLocks* AOwnLocks,
                 std::string AOwnName, bool AOwnExclusive)
      : FDirectoryLocks(ADirectoryLocks),
        FOwnLocks(AOwnLocks),
        FOwnName(std::move(AOwnName)),
        FOwnExclusive(AOwnExclusive) {}
  ~TRecoveryLocks() override {
    for (TDataTableLocks* Entry : FTaken) {
      try {
        Entry->WriteUnlock(false);
      } catch (...) {
      }
    }
  }
  TRecoveryLocks(const TRecoveryLocks&) = delete;
  TRecoveryLocks& operator=(const TRecoveryLocks&) = delete;

  void LockTable(const std::string& TableName) override {
    TDataTableLocks* Entry = nullptr;
    if (SameFileName(TableName, FOwnName)) {
      // Opened exclusively: no other process can be writing it.
      if (FOwnExclusive) return;
      Entry = FOwnLocks;
    }
    if (Entry == nullptr && FDirectoryLocks != nullptr && !FDirectoryLocks->NoLocking)
      Entry = FDirectoryLocks->AddDataTable(TableName);
    if (Entry == nullptr || (Entry->HeldLocks & HeldWriteLock) != 0) return;
    Entry->WriteLock(false);
    FTaken.push_back(Entry);
  }

 private:
  TDataDirectoryLocks* FDirectoryLocks;
  TDataTableLocks* FOwnLocks;
  std::string FOwnName;
  bool FOwnExclusive;
  std::vector<TDataTableLocks*> FTaken;
};

TJournalFileShape ShapeOf(TBufferedFile& File) {
  return {File.GetHeaderSize(), File.GetIOBlockSize()};
}

// One past the last block the file holds on disk now, wholly or in part:
// blocks from there on are new, and the journal keeps no image of them
// (cutting the file back removes them).
std::int32_t BlocksHeldBelow(TBufferedFile& File) {
  const std::int64_t BlockSize = File.GetIOBlockSize();
  const std::int64_t Held = File.GetSize() - File.GetHeaderSize();
  if (BlockSize <= 0) return INT32_MAX;
  if (Held <= 0) return 1;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>((Held + BlockSize - 1) / BlockSize + 1, INT32_MAX));
}

// The header's first piece (counts and stamps), which every write of the
// file's blocks is followed by.
void CoverHeaderPiece(TRollbackJournal& Journal, std::uint8_t Kind, TBufferedFile& File,
                      const std::string& Name) {
  const TJournalFileShape Shape = ShapeOf(File);
  Journal.Cover(Kind, File, Name, Shape, 0, std::min(Shape.HeaderSize, JournalHeaderPiece), false);
}

}  // namespace

bool TDataTable::Journaled() const {
  return JournalMeasureSwitch() && !GetIsRemote() && !ReadOnly && !IsTemporary &&
         !(Directory != nullptr && Directory->GetInMemory());
}

std::uint8_t TDataTable::JournalKindOf(const TBufferedFile& File) const {
  if (&File == IndexFile.get()) return JournalIndexFile;
  if (&File == BlobFile.get()) return JournalBlobFile;
  return JournalDataFile;
}

const std::string& TDataTable::OwnJournalFileName() const {
  // A built name is never empty: it ends with the journal's extension.
  if (FJournalFileName.empty() || FJournalFileNameOf != TableName) {
    FJournalFileName = JournalFileName(
        Directory != nullptr ? Directory->GetDataDirectoryPath() : std::string(), TableName);
    FJournalFileNameOf = TableName;
  }
  return FJournalFileName;
}

bool TDataTable::JournalBeside() const {
  if (!JournalMeasureSwitch() || GetIsRemote() || IsTemporary ||
      (Directory != nullptr && Directory->GetInMemory()))
    return false;
  const std::string& Name = OwnJournalFileName();
  // An empty journal is a writer's between its units: nothing to undo. The
  // look goes through the kept directory handle: it comes with every read
  // lock, and walking the whole path each time costs as much again.
  TOSFileIdentity Identity;
  std::int64_t Size = 0;
  if (!FJournalName.IdentityAt(Name, Identity, Size) || Size <= 0) return false;
  // A read-only opener cannot roll the journal back, and the table files may
  // hold a dead writer's half-written pages: it reads nothing until a writer
  // has opened the table.
  if (ReadOnly) RaiseEngineError(VORLEX_OSEACCES, {.TableName = Name});
  return true;
}

bool TDataTable::RecoverJournal() {
  if (FJournal != nullptr || ReadOnly || !JournalBeside()) return false;
  const std::string Path = Directory != nullptr ? Directory->GetDataDirectoryPath() : std::string();
  TRecoveryLocks Held(Directory != nullptr ? Directory->GetDirectoryLocks() : nullptr, Locks,
                      TableName, Exclusive);
  Held.LockTable(TableName);
  const TJournalOwnFiles Own = {DataFile.get(), IndexFile.get(), BlobFile.get()};
  return vorlex::RecoverJournal(Path, TableName, Held, Own, ForceBufferFlush());
}

TSwapTable TDataTable::SwapPlace() const {
  return {.Path = Directory != nullptr ? Directory->GetDataDirectoryPath() : std::string(),
          .TableName = TableName,
          .ShownName = GetProperTableName(),
          .DatabaseName = GetProperDataDirectoryName(),
          .InMemory = Directory != nullptr && Directory->GetInMemory(),
          .Locks = Directory != nullptr ? Directory->GetDirectoryLocks() : nullptr};
}

std::unique_ptr<TSwapLook> TDataTable::LookAtFiles() {
  // A temporary table's files are never swapped.
  if (GetIsRemote() || IsTemporary) return nullptr;
  return std::make_unique<TSwapLook>(SwapPlace());
}

void TDataTable::RemoveJournal() {
  if (GetIsRemote() || (Directory != nullptr && Directory->GetInMemory())) return;
  TEngineFile Journal;
  Journal.FileName = JournalFileName(
      Directory != nullptr ? Directory->GetDataDirectoryPath() : std::string(), TableName);
  Journal.NameMatch = TNameMatch::Exact;
  DropKeptJournal(Journal.FileName);
  if (Journal.Exists()) Journal.DeleteFile();
}

void TDataTable::ReleaseJournal() {
  if (GetIsRemote() || (Directory != nullptr && Directory->GetInMemory())) return;
  const std::string Name = JournalFileName(
      Directory != nullptr ? Directory->GetDataDirectoryPath() : std::string(), TableName);
  // Also an empty one that a writer which died between its flushes left.
  ReleaseJournalFile(Name);
}

bool TDataTable::HasPendingWrites() const {
  for (const TBufferedFile* File : {static_cast<const TBufferedFile*>(DataFile.get()),
                                    static_cast<const TBufferedFile*>(IndexFile.get()),
                                    static_cast<const TBufferedFile*>(BlobFile.get())}) {
    if (File->IsOpen && (File->HasDirtyBuffers() || File->HeaderPending())) return true;
  }
  return false;
}

void TDataTable::PrepareJournal() {
  if (!Journaled() || FJournal != nullptr) return;
  try {
    KeepJournalFile(OpenJournalFile(OwnJournalFileName()));
  } catch (const EVORLEXEngineError& Failure) {
    RaiseForJournal(Failure);
  }
}

void TDataTable::RaiseForJournal(const EVORLEXEngineError& Failure) const {
  // The journal is this table's own business: what went wrong with it is
  // told of the table the user changes, with the same cause.
  const std::string& Extension = JournalExtension;
  const std::string& Named = Failure.ErrorTableName;
  if (Named.size() < Extension.size() ||
      !SameFileName(Named.substr(Named.size() - Extension.size()), Extension))
    throw;
  RaiseTableError(Failure.ErrorCode);
}

void TDataTable::AttachJournal(TRollbackJournal& Journal) {
  try {
    CoverForCommit(Journal);
  } catch (const EVORLEXEngineError& Failure) {
    RaiseForJournal(Failure);
  }
  FJournal = &Journal;
}

void TDataTable::CoverForCommit(TRollbackJournal& Journal) {
  Journal.Open();
  const auto Names = TableFileNames(TableName);
  for (TBufferedFile* File :
       {static_cast<TBufferedFile*>(IndexFile.get()), static_cast<TBufferedFile*>(BlobFile.get()),
        static_cast<TBufferedFile*>(DataFile.get())}) {
    if (!File->IsOpen) continue;
    const std::uint8_t Kind = JournalKindOf(*File);
    const TJournalFileShape Shape = ShapeOf(*File);
    // The header's first piece (counts and stamps) is written with any
    // change; other header writes are journaled when they come.
    CoverHeaderPiece(Journal, Kind, *File, Names[Kind]);
    // Only changed blocks the file holds now have images to keep: a
    // transaction that appended many blocks lists none of those here.
    for (const std::int32_t Number : File->ModifiedBlocksBelow(BlocksHeldBelow(*File)))
      Journal.Cover(Kind, *File, Names[Kind], Shape, File->BlockOffset(Number), Shape.BlockSize,
                    false);
  }
  Journal.WritePending();
}

void TDataTable::BeforeFileWrite(TBufferedFile& File, std::int64_t Offset, std::int64_t Count) {
  if (!Journaled()) return;
  // Blocks are written by flushes, and by a full cache making room in the
  // middle of a change: the journal then runs on to the end of the flush
  // that follows. Headers written outside a flush (a table being made or
  // restructured) are not journaled.
  if (FJournal == nullptr && !FFlushing && Offset < File.GetHeaderSize()) return;
  StartOwnJournal();
  const std::uint8_t Kind = JournalKindOf(File);
  try {
    FJournal->Cover(Kind, File, TableFileNames(TableName)[Kind], ShapeOf(File), Offset, Count);
  } catch (const EVORLEXEngineError& Failure) {
    RaiseForJournal(Failure);
  }
  JournalKillPointStep();
}

void TDataTable::BeforeFileWrites(TBufferedFile& File, const std::vector<TFileRegion>& Regions) {
  // Block regions only (a flush's runs): each is journaled as
  // BeforeFileWrite would, all in one journal write; BeforeFileWrite then
  // finds each covered when its run is written.
  if (!Journaled()) return;
  StartOwnJournal();
  try {
    const auto Names = TableFileNames(TableName);
    const std::uint8_t Kind = JournalKindOf(File);
    for (const TFileRegion& Region : Regions)
      FJournal->Cover(Kind, File, Names[Kind], ShapeOf(File), Region.Offset, Region.Count, false);
    // A file whose blocks are written has its header written after them,
    // and the data file's header follows any other header: the first piece
    // of each (counts and stamps) goes into the same journal write, so that
    // a commit makes one journal write however many files it writes.
    for (TBufferedFile* Target : {&File, static_cast<TBufferedFile*>(DataFile.get())}) {
      if (!Target->IsOpen) continue;
      const std::uint8_t TargetKind = JournalKindOf(*Target);
      CoverHeaderPiece(*FJournal, TargetKind, *Target, Names[TargetKind]);
    }
    FJournal->WritePending();
  } catch (const EVORLEXEngineError& Failure) {
    RaiseForJournal(Failure);
  }
}

void TDataTable::BeforeFileCut(TBufferedFile& File, std::int64_t Offset) {
  // Only a unit that is undone whole cuts under a journal; an emptying of
  // its own passes the roll-forward point before it cuts.
  if (!Journaled() || FWholeUnit == nullptr) return;
  const std::int64_t Size = File.GetSize();
  if (Size <= Offset) return;
  const std::uint8_t Kind = JournalKindOf(File);
  try {
    FJournal->Cover(Kind, File, TableFileNames(TableName)[Kind], ShapeOf(File), Offset,
                    Size - Offset);
  } catch (const EVORLEXEngineError& Failure) {
    RaiseForJournal(Failure);
  }
  JournalKillPointStep();
}

void TDataTable::BeginWholeUnit() {
  if (!Journaled()) return;
  VORLEX_ASSERT(FJournal == nullptr && FWholeUnit == nullptr && !FInTransaction,
                "a unit undone whole runs alone");
  // Refused here, naming the table, when no journal can be had.
  PrepareJournal();
  FWholeUnit = OpenOwnUnit();
  FJournal = FWholeUnit.get();
}

std::unique_ptr<TRollbackJournal> TDataTable::OpenOwnUnit() {
  TJournalUnitInfo Unit;
  Unit.UnitID = NewJournalUnitID();
  Unit.Members = {TableName};
  auto Journal =
      std::make_unique<TRollbackJournal>(OwnJournalFileName(), std::move(Unit), ForceBufferFlush());
  try {
    Journal->Open();
  } catch (const EVORLEXEngineError& Failure) {
    RaiseForJournal(Failure);
  }
  return Journal;
}

void TDataTable::CommitWholeUnit() {
  if (FWholeUnit == nullptr) return;
  // Every flush of the unit writes under its journal and leaves the commit
  // to it.
  FlushBuffers({.OSFlush = ForceBufferFlush()});
  FWholeUnit->Commit();
  FJournal = nullptr;
  FWholeUnit.reset();
}

void TDataTable::AbandonWholeUnit() noexcept {
  if (FWholeUnit == nullptr) return;
  std::unique_ptr<TRollbackJournal> Unit = std::move(FWholeUnit);
  FJournal = nullptr;
  try {
    Unit->RollBack();
  } catch (...) {
    // Left on disk: the next opener or writer rolls it back.
    FStaleCaches = true;
    FJournalLeft = true;
  }
  Unit.reset();
  // Nothing of the unit may be written after it: the caches and headers
  // take what the files hold again (the old table, or what the journal left
  // will give back).
  try {
    FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    if (DataFile->IsOpen) DataFile->ReadFields();
  } catch (...) {
    FStaleCaches = true;
  }
}

void TDataTable::StartOwnJournal() {
  if (FJournal != nullptr) return;
  // A journal left by a flush that could not be undone is rolled back
  // before a new one takes its name.
  if (FJournalLeft) {
    RecoverJournal();
    FJournalLeft = false;
  }
  // The first write of a flush starts its own journal, a unit of one.
  FOwnJournal = OpenOwnUnit();
  FJournal = FOwnJournal.get();
}

void TDataTable::RecoverFromFailedFlush() {
  if (Exclusive) {
    // The changes are this process's alone and were acknowledged: they stay
    // cached, and the headers are written again with them.
    UpdateHeaderStamps(true, true, true);
    return;
  }
  FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
}

}  // namespace vorlex
