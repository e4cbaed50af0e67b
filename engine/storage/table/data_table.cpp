// The table object: its files' lifecycle, flushing and change detection,
// passwords, and the road from cursors to stored buffers.
#include "engine/storage/table/data_table.h"

#include <exception>
#include <vector>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/invariant.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/journal/journal_kill_point.h"
#include "engine/storage/journal/journal_recovery.h"
#include "engine/storage/journal/table_swap_record.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/data_table_locks.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

TDataTable::TDataTable(TTableDirectory* ADirectory, const std::string& ATableName,
                       const std::string& AProperName)
    : Directory(ADirectory), TableName(ATableName), ProperName(AProperName) {
  Password = std::make_unique<TDataPassword>(Directory ? Directory->GetDataSession() : nullptr);
  RecordLocks.SetNumOfBits(InitialRecordLockBits);
  TransactionRecordLocks.SetNumOfBits(InitialRecordLockBits);
  Semaphores.SetNumOfBits(TableMaxSemaphores);
  DataFile = std::make_unique<TDataFile>(this);
  IndexFile = std::make_unique<TIndexFile>(this, DataFile.get());
  BlobFile = std::make_unique<TBlobFile>(this, DataFile.get());
}

TDataTable::~TDataTable() {
  try {
    CloseTable(true, false);
    // Neither KeepTablesOpen nor a transaction the database failed to end
    // may keep the files and locks of a freed object.
    if (IsOpen) ShutTable(true);
  } catch (...) {
    // A destructor cannot report; the files are closed already.
  }
  BlobFile.reset();
  IndexFile.reset();
  DataFile.reset();
}

std::string TDataTable::GetProperDataDirectoryName() const {
  return Directory ? Directory->GetProperDataDirectoryName() : std::string();
}

TDataSession* TDataTable::GetDataSession() const {
  return Directory ? Directory->GetDataSession() : nullptr;
}

bool TDataTable::GetIsRemote() const {
  return Directory != nullptr && Directory->GetIsRemote();
}

bool TDataTable::GetConnected() const {
  return Directory != nullptr && Directory->GetConnected();
}

bool TDataTable::StrictChangeDetection() const {
  return Directory != nullptr && Directory->GetStrictChangeDetection();
}

bool TDataTable::ForceBufferFlush() const {
  return Directory != nullptr && Directory->GetForceBufferFlush();
}

void* TDataTable::CipherContext() const {
  return DataFile->GetEncrypted() ? Password->Cipher : nullptr;
}

void TDataTable::RaiseTableError(std::uint16_t Code) const {
  RaiseEngineError(
      Code, {.DatabaseName = GetProperDataDirectoryName(), .TableName = GetProperTableName()});
}

void TDataTable::CheckTableName() const {
  // A name that leads out of the database directory names no table of it.
  if (!OSValidTableName(TableName)) RaiseTableError(VORLEX_OSEACCES);
}

std::string TDataTable::FileRoot() const {
  return (Directory ? Directory->GetDataDirectoryPath() : std::string()) + TableName;
}

// --- Lifecycle -------------------------------------------------------------------

void TDataTable::AssignTableParams(bool WithTemporaryAttribute) {
  CheckTableName();
  const TDataEngine& Engine = DataEngine();
  const std::string Root = FileRoot();
  const bool InMemory = Directory != nullptr && Directory->GetInMemory();
  const auto Assign = [&](TEngineFile& File, const std::string& Extension) {
    File.FileName = Root + Extension;
    File.InMemory = InMemory;
    File.Exclusive = Exclusive;
    File.ReadOnly = ReadOnly;
    File.Temporary = WithTemporaryAttribute && IsTemporary;
    // A temporary table's names are the engine's own choice.
    File.Links = IsTemporary ? TLinkUse::Refuse : TLinkUse::Follow;
  };
  Assign(*DataFile, IsTemporary ? Engine.FileSettings().TableDataTempExtension
                                : Engine.FileSettings().TableDataExtension);
  Assign(*IndexFile, IsTemporary ? Engine.FileSettings().TableIndexTempExtension
                                 : Engine.FileSettings().TableIndexExtension);
  Assign(*BlobFile, IsTemporary ? Engine.FileSettings().TableBlobTempExtension
                                : Engine.FileSettings().TableBlobExtension);
}

void TDataTable::RecreateIndexFile() {
  IndexMissing = true;
  IndexFile->CloseFile();
  IndexFile->CreateFile();
  IndexFile->WriteHeader(true);
  IndexFile->WriteIndexes(true);
  IndexFile->CloseFile();
  IndexFile->OpenFile();
}

bool TDataTable::IndexFileTooShort() const {
  return IndexFile->InMemory || OSSizeOfFile(IndexFile->FileName) < IndexFileHeaderSize;
}

void TDataTable::OpenTable(bool Uncounted, bool CheckHeadersToo) {
  if (!Uncounted) IncUseCount();
  if (IsOpen) return;
  if (GetIsRemote()) {
    IsOpen = true;
    return;
  }
  IndexMissing = false;
  IsOpen = true;
  try {
    AssignTableParams(true);
    try {
      // Once open, the files cannot move: the look ends there.
      const std::unique_ptr<TSwapLook> Look = LookAtFiles();
      // A file missing while another's swap moves the files is on its way:
      // the table is in use, neither missing nor to be given a new index.
      const auto InUseWhileMoving = [&] {
        if (Look != nullptr && Look->Moving()) RaiseTableError(VORLEX_OSEACCES);
      };
      try {
        DataFile->OpenFile();
        try {
          IndexFile->OpenFile();
        } catch (const EVORLEXEngineError& E) {
          if (E.ErrorCode != VORLEX_OSENOENT && E.ErrorCode != VORLEX_READERR) throw;
          // A short read means a file too short for its header and definitions
          // only when the file really is that short: a read that failed on a
          // whole file is an I/O error and must never cost the stored index.
          if (E.ErrorCode == VORLEX_READERR && !IndexFileTooShort()) throw;
          InUseWhileMoving();
          RecreateIndexFile();
        }
        if (HasBlobs()) BlobFile->OpenFile();
      } catch (const EVORLEXEngineError& E) {
        if (E.ErrorCode == VORLEX_OSENOENT) InUseWhileMoving();
        throw;
      }
    } catch (const EVORLEXEngineError& E) {
      // A file the system would not open (missing, held by another process)
      // is the table's refusal, told of the table the user opens.
      if (E.ErrorCode != VORLEX_OSENOENT && E.ErrorCode != VORLEX_OSEACCES) throw;
      const std::string& Named = E.ErrorTableName;
      if (Named != DataFile->GetProperFileName() && Named != IndexFile->GetProperFileName() &&
          Named != BlobFile->GetProperFileName())
        throw;
      RaiseTableError(E.ErrorCode);
    }

    ReadOnly =
        DataFile->ReadOnly || IndexFile->ReadOnly || (BlobFile->IsOpen && BlobFile->ReadOnly);
    FilesReadOnly = DataFile->ReadOnlyAttribute || IndexFile->ReadOnlyAttribute ||
                    (BlobFile->IsOpen && BlobFile->ReadOnlyAttribute);
    if (FilesReadOnly) ReadOnly = true;

    Locks = nullptr;
    TDataDirectoryLocks* DirectoryLocks = Directory ? Directory->GetDirectoryLocks() : nullptr;
    if (!Exclusive && !FilesReadOnly && DirectoryLocks != nullptr)
      Locks = DirectoryLocks->AddDataTable(TableName);

    // A journal a dead writer left is dealt with before anything is read.
    RecoverJournal();

    const bool Took = Locks != nullptr && Locks->ReadLock();
    try {
      // A read-only opener cannot roll a dead writer's journal back: it is
      // refused rather than shown half-written pages (under the read lock no
      // live writer is inside its journal).
      if (ReadOnly) JournalBeside();
      ReadHeaders();
      if (CheckHeadersToo) CheckHeaders();
    } catch (...) {
      if (Took) Locks->ReadUnlock();
      throw;
    }
    if (Took) Locks->ReadUnlock();
  } catch (...) {
    // Closed whatever its use count says; nothing was written yet.
    try {
      ShutTable(true);
    } catch (...) {
    }
    if (!Uncounted) DecUseCount();
    throw;
  }
}

void TDataTable::CloseFiles() {
  std::exception_ptr First;
  KeepFirstFailure(First, [&] { IndexFile->CloseFile(); });
  KeepFirstFailure(First, [&] { BlobFile->CloseFile(); });
  KeepFirstFailure(First, [&] { DataFile->CloseFile(); });
  if (First) std::rethrow_exception(First);
}

void TDataTable::ReleaseAllLocks() {
  FReadHolds = 0;
  FWriteHolds = 0;
  std::exception_ptr First;
  KeepFirstFailure(First, [&] { UnlockAll(false); });
  KeepFirstFailure(First, [&] { UnlockAll(true); });
  KeepFirstFailure(First, [&] { UnlockAllSemaphores(); });
  if (Locks != nullptr) {
    KeepFirstFailure(First, [&] { Locks->ReadUnlock(); });
    KeepFirstFailure(First, [&] {
      if ((Locks->HeldLocks & HeldWriteLock) != 0) Locks->WriteUnlock(true);
    });
    // A table freed in the middle of a restricted transaction holds its own
    // transaction byte still; the database's bytes are the database's.
    KeepFirstFailure(First, [&] { Locks->TransUnlock(); });
  }
  if (First) std::rethrow_exception(First);
}

void TDataTable::CloseTable(bool Discard, bool Uncounted) {
  if (!IsOpen) return;
  if (!Uncounted) DecUseCount();
  if (FInTransaction) return;
  const bool KeptOpen =
      !Uncounted && !Exclusive && Directory != nullptr && Directory->GetKeepTablesOpen();
  if (KeptOpen || UseCount > 0) return;
  try {
    RollbackTransaction();
  } catch (...) {
  }
  ShutTable(Discard);
}

void TDataTable::ShutTable(bool Discard) {
  std::exception_ptr First;
  if (GetIsRemote()) {
    KeepFirstFailure(First, [&] { UnlockAll(false); });
  } else {
    if (Exclusive && !ReadOnly) {
      // Written out first; a failure still releases and closes everything,
      // and is reported afterwards.
      KeepFirstFailure(First, [&] {
        if (Discard && IsTemporary)
          FreeBuffers({.Adjust = true});
        else
          FlushBuffers({.Adjust = true});
      });
    }
    KeepFirstFailure(First, [&] { ReleaseAllLocks(); });
    KeepFirstFailure(First, [&] { CloseFiles(); });
    KeepFirstFailure(First, [&] { ReleaseJournal(); });
    Locks = nullptr;
    IndexMissing = false;
    Written = false;
    // A journal still running (a full cache wrote part of an unflushed
    // change) stays on disk: the next opener rolls it back.
    FOwnJournal.reset();
    FJournal = nullptr;
    // Forced closed (freed) in a transaction: its changes and locks are gone.
    FInTransaction = false;
  }
  IsOpen = false;
  if (First) std::rethrow_exception(First);
}

void TDataTable::CreateTable(const TCreateTableOptions& Options, std::uint16_t FieldCount,
                             const TFieldDefinition* const* FieldDefinitions,
                             std::uint8_t SecondaryIndexCount,
                             const TIndexDefinition* IndexDefinitions) {
  IncUseCount();
  IsOpen = true;
  if (GetIsRemote()) return;
  // Only the files this call made are removed on failure: a file that could
  // not be made may well be another opener's.
  bool DataMade = false, IndexMade = false, BlobMade = false;
  try {
    AssignTableParams(false);
    // Files a failed swap left under the name are put back (or dropped)
    // first, so that nothing of it takes the new table for its own later.
    {
      const std::unique_ptr<TSwapLook> Look = LookAtFiles();
      DataFile->CreateFile();
      DataMade = true;
    }
    // A journal of a table of that name that is gone belongs to no file now.
    RemoveJournal();
    TMD5Digest Digest{};
    if (Options.Encrypted) {
      Directory->AddPassword(Options.Password);
      GetDigestForPassword(Options.Password, Digest);
    }
    DataFile->UpdateHeader(Options.LocaleID, Options.UserMajorVersion, Options.UserMinorVersion,
                           Options.Encrypted, Digest, Options.Description, Options.IndexPageSize,
                           Options.BlobBlockSize, Options.LastAutoIncID);
    DataFile->AddFields(FieldCount, FieldDefinitions);
    DataFile->WriteHeader(true);
    DataFile->WriteFields();

    IndexFile->CreateFile();
    IndexMade = true;
    IndexFile->AddPrimaryIndex(IndexDefinitions[PrimaryIndexSlot]);
    for (int Slot = 1; Slot <= SecondaryIndexCount; ++Slot)
      IndexFile->AddSecondaryIndex(IndexDefinitions[Slot]);
    IndexFile->SetIndexDefinition(FullTextIndexSlot, IndexDefinitions[FullTextIndexSlot]);
    IndexFile->WriteHeader(true);
    IndexFile->WriteIndexes(true);

    if (HasBlobs()) {
      BlobFile->CreateFile();
      BlobMade = true;
      BlobFile->WriteHeader(true);
    }
  } catch (...) {
    const auto Remove = [](TEngineFile& File, bool Made) {
      try {
        File.CloseFile();
      } catch (...) {
      }
      if (!Made) return;
      try {
        if (File.Exists()) File.DeleteFile();
      } catch (...) {
      }
    };
    Remove(*IndexFile, IndexMade);
    Remove(*BlobFile, BlobMade);
    Remove(*DataFile, DataMade);
    DecUseCount();
    IsOpen = false;
    // A file the folder refused (turned read-only since the table was
    // asked for) is the new table's refusal: its files are this table's
    // business.
    try {
      throw;
    } catch (const EVORLEXEngineError& Failure) {
      if (Failure.ErrorCode == VORLEX_OSEACCES) RaiseTableError(VORLEX_OSEACCES);
      throw;
    }
  }
}

void TDataTable::DeleteTable() {
  AssignTableParams(true);
  {
    const std::unique_ptr<TSwapLook> Look = LookAtFiles();
    DataFile->DeleteFile();
    IndexFile->DeleteFile();
    if (BlobFile->Exists()) BlobFile->DeleteFile();
  }
  RemoveJournal();
}

// --- Headers and contents --------------------------------------------------------

void TDataTable::ReadHeaders() {
  DataFile->ReadHeader();
  IndexFile->ReadHeader();
  if (HasBlobs() && BlobFile->IsOpen) BlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
  DataFile->CheckHeader();
  if (!IndexMissing) IndexFile->CheckHeader();
  if (HasBlobs() && BlobFile->IsOpen) BlobFile->CheckHeader();
}

void TDataTable::ClearHeaders() {
  if (DataFile->IsOpen) DataFile->ClearHeader();
  if (IndexFile->IsOpen) IndexFile->ClearHeader();
  if (BlobFile->IsOpen) BlobFile->ClearHeader();
}

void TDataTable::ClearIndexHeader() {
  if (IndexFile->IsOpen) IndexFile->ClearHeader();
}

void TDataTable::EmptyTable() {
  EmptyFiles(TEmptied::Table);
}

void TDataTable::EmptyIndex() {
  EmptyFiles(TEmptied::Index);
}

void TDataTable::EmptyFiles(TEmptied Which) {
  const bool Whole = Which == TEmptied::Table;
  if (!Journaled()) {
    if (Whole) {
      ClearHeaders();
      FreeBuffers({.Adjust = true});
    } else {
      ClearIndexHeader();
      IndexFile->FreeBuffers();
    }
    return;
  }
  // Its callers refuse an emptying inside a transaction, whose flushes
  // would write no header.
  VORLEX_ASSERT(!FInTransaction, "a journaled table is emptied outside a transaction");
  // Refused here, naming the table, when no journal can be had.
  PrepareJournal();
  std::vector<TBufferedFile*> Files;
  if (Whole) {
    for (TBufferedFile* File :
         {static_cast<TBufferedFile*>(IndexFile.get()), static_cast<TBufferedFile*>(BlobFile.get()),
          static_cast<TBufferedFile*>(DataFile.get())})
      if (File->IsOpen) Files.push_back(File);
    // What a full cache wrote of unflushed changes is undone first.
    FreeBuffers({.Adjust = true});
  } else if (IndexFile->IsOpen) {
    Files.push_back(IndexFile.get());
    IndexFile->FreeBuffers();
  }
  if (FWholeUnit != nullptr) {
    // Inside a unit undone whole the emptied headers are written under its
    // journal, and each cut keeps what it removes there first: the unit's
    // rollback brings the files back whole, and its commit keeps them cut.
    for (TBufferedFile* File : Files) File->ResetHeader();
    WriteOutFlush({.ForceDataHeader = Whole, .ForceIndexHeader = true, .ForceBlobHeader = Whole});
    for (TBufferedFile* File : Files) {
      BeforeFileCut(*File, File->GetHeaderSize());
      File->CutAfterHeader();
    }
    return;
  }
  // One journaled unit: the emptied headers are written first (a data
  // file's header must match its size, so no file is cut before every
  // header is in place); then the cuts are recorded in the journal, and
  // from there on the unit only goes forward: the files are cut, then the
  // journal is emptied. Killed before the cuts were recorded, the next
  // opener finds the old table (the headers put back); killed after, the
  // emptied one (the cuts made).
  const TDataHeader OldDataHeader = DataFile->Header;
  const TIndexHeader OldIndexHeader = IndexFile->Header;
  const TBlobHeader OldBlobHeader = BlobFile->Header;
  for (TBufferedFile* File : Files) File->ResetHeader();
  bool Forward = false;
  const auto CutFiles = [&] {
    VORLEX_ASSERT(FOwnJournal != nullptr, "an emptying writes its headers under its own journal");
    std::vector<TJournalCut> Cuts;
    for (TBufferedFile* File : Files) Cuts.push_back({JournalKindOf(*File), File->GetHeaderSize()});
    try {
      FOwnJournal->RecordCuts(Cuts);
    } catch (...) {
      Forward = FOwnJournal->RollsForward();
      throw;
    }
    Forward = true;
    for (TBufferedFile* File : Files) {
      File->CutAfterHeader();
      JournalKillPointStep();
    }
  };
  try {
    WriteOutFlush({.ForceDataHeader = Whole, .ForceIndexHeader = true, .ForceBlobHeader = Whole},
                  CutFiles);
  } catch (...) {
    // A journal left after the cut records' write failed twice holds them
    // or not: what it will be recovered to is what the table holds here.
    if (Forward && FJournalLeft) {
      try {
        Forward = vorlex::JournalRollsForward(OwnJournalFileName(), TableName);
      } catch (...) {
      }
    }
    if (!Forward) {
      // Undone, or to be undone from the journal left before anything more
      // is written: the old headers are held again (not read back from
      // files that a failed undo may have left half-written).
      DataFile->Header = OldDataHeader;
      IndexFile->Header = OldIndexHeader;
      BlobFile->Header = OldBlobHeader;
      throw;
    }
    // Past the roll-forward point the emptied headers held here stand. The
    // rollback made the cuts, unless it left the journal (rolled forward
    // by the next writer or opener): then the failure is told.
    if (FJournalLeft) throw;
  }
}

void TDataTable::RepairHeaders(TDataCursor* Cursor, bool ReportOnly, bool& DataResult,
                               bool& IndexResult, bool& BlobResult) {
  DataFile->RepairHeader(Cursor, ReportOnly);
  DataResult = DataFile->LastRepairClean;
  IndexFile->RepairHeader(Cursor, ReportOnly);
  IndexResult = IndexFile->LastRepairClean;
  BlobResult = true;
  if (HasBlobs()) {
    BlobFile->RepairHeader(Cursor, ReportOnly);
    BlobResult = BlobFile->LastRepairClean;
  }
}

void TDataTable::GetBlobHeader(TBlobHeader& Out) const {
  if (HasBlobs()) BlobFile->GetHeader(Out);
}

std::string TDataTable::IndexBackupName(TTableDirectory* Database) const {
  CheckTableName();
  return (Database ? Database->GetDataDirectoryPath() : std::string()) + TableName +
         DataEngine().FileSettings().TableIndexBackupExtension;
}

void TDataTable::InternalBackupIndex(TTableDirectory* Database) {
  // The change that follows is refused before anything is written when it
  // could not be journaled, or its index saved: the copy is a new file of
  // Database's folder, which its permission bits must take.
  PrepareJournal();
  const std::string Name = IndexBackupName(Database);
  const bool InMemory = Database != nullptr && Database->GetInMemory();
  if (!InMemory && !OSFolderTakesEntries(OSFolderOfName(Name))) RaiseTableError(VORLEX_OSEACCES);
  FlushBuffers();
  try {
    // Level 0: the backup holds the index file's bytes unchanged.
    IndexFile->CopyToFile(Name, 0, 0, nullptr, 0);
  } catch (const EVORLEXEngineError& E) {
    // Told of the table whose index could not be saved, with the cause.
    RaiseTableError(E.ErrorCode);
  }
}

void TDataTable::InternalRestoreIndex(TTableDirectory* Database, bool SkipCopy, bool DeleteBackup) {
  TEngineFile Backup;
  Backup.FileName = IndexBackupName(Database);
  Backup.InMemory = Database != nullptr && Database->GetInMemory();
  if (!SkipCopy) IndexFile->CopyFromFile(Backup.FileName, 0, nullptr, 0);
  if (DeleteBackup) {
    if (Backup.Exists()) Backup.DeleteFile();
  } else if (Database != Directory && Backup.Exists()) {
    // Moved into the table's own database: copied, then deleted.
    Backup.OpenFile();
    try {
      Backup.CopyToFile(IndexBackupName(Directory), 0, 0, nullptr, 0);
    } catch (...) {
      try {
        Backup.CloseFile();
      } catch (...) {
      }
      throw;
    }
    Backup.CloseFile();
    Backup.DeleteFile();
  }
}

std::string TDataTable::GetDescription() const {
  std::string Out;
  DataFile->GetDescription(Out);
  return Out;
}

std::int32_t TDataTable::GetPhysicalBlocksUsed() const {
  return HasBlobs() ? BlobFile->GetIOBlocksUsed() : 0;
}

std::int64_t TDataTable::GetBlobFileSize() const {
  return HasBlobs() ? BlobFile->GetFileSize() : 0;
}

// --- The road to storage ----------------------------------------------------------

bool TDataTable::GetRecord(TDataCursor* Cursor, std::int32_t Number, bool ReadAhead,
                           std::uint8_t Direction, TRecord*& Record) {
  TBuffer* Buffer = nullptr;
  const bool Result = DataFile->GetBuffer(Cursor, 0, Number, ReadAhead, Direction, Buffer);
  Record = static_cast<TRecord*>(Buffer);
  return Result;
}

void TDataTable::PutRecord(TRecord* Record) {
  DataFile->PutBuffer(Record);
}

TPage* TDataTable::GetPage(TDataCursor* Cursor, std::uint8_t IndexSlot, std::int32_t Number) {
  TBuffer* Buffer = nullptr;
  if (!IndexFile->GetBuffer(Cursor, IndexSlot, Number, false, ReadNoDirection, Buffer))
    return nullptr;
  return static_cast<TPage*>(Buffer);
}

void TDataTable::PutPage(TPage* Page) {
  IndexFile->PutBuffer(Page);
}

bool TDataTable::GetBlock(TDataCursor* Cursor, std::int32_t Number, bool ReadAhead,
                          std::uint8_t Direction, TBlock*& Block) {
  TBuffer* Buffer = nullptr;
  const bool Result = BlobFile->GetBuffer(Cursor, 0, Number, ReadAhead, Direction, Buffer);
  Block = static_cast<TBlock*>(Buffer);
  return Result;
}

void TDataTable::PutBlock(TBlock* Block) {
  BlobFile->PutBuffer(Block);
}

void TDataTable::UnpackStaticTableInfo(const TStaticTableInfo& Info) {
  ReadOnly = Info.ReadOnly;
  FilesReadOnly = Info.FilesReadOnly;
  if (FilesReadOnly) ReadOnly = true;
  DataFile->UnpackStaticTableInfo(Info.DataHeader, Info.Fields);
  if (Info.Password && !Info.Password->empty()) Password->Initialize(*Info.Password);
  IndexFile->UnpackStaticTableInfo(Info.IndexHeader, Info.Indexes, Info.TextIndex);
  BlobFile->UnpackStaticTableInfo(Info.BlobHeader);
}

TRecord* TDataTable::CreateRecord() {
  TBuffer* Buffer = DataFile->CreateBuffer();
  Buffer->Initialize(0);
  return static_cast<TRecord*>(Buffer);
}

void TDataTable::FreeRecord(TRecord*& Record) {
  delete Record;
  Record = nullptr;
}

TPage* TDataTable::CreatePage(std::uint8_t IndexSlot) {
  TBuffer* Buffer = IndexFile->CreateBuffer();
  Buffer->Initialize(IndexSlot);
  return static_cast<TPage*>(Buffer);
}

void TDataTable::FreePage(TPage* Page) {
  delete Page;
}

void TDataTable::Encrypt(char* Bytes, int Length) {
  if (void* Context = CipherContext()) vorlex::Encrypt(Context, Bytes, Length);
}

void TDataTable::Decrypt(char* Bytes, int Length) {
  if (void* Context = CipherContext()) vorlex::Decrypt(Context, Bytes, Length);
}

// --- Flushing and change detection --------------------------------------------------

void TDataTable::FlushToDisk(TEngineFile& File) {
  File.FlushToDisk();
}

bool TDataTable::FlushFile(TBufferedFile& File, bool ForceHeader, bool OSFlush) {
  const bool BuffersWritten = File.FlushBuffers(false);
  bool DefinitionsWritten = false;
  if (&File == DataFile.get())
    DefinitionsWritten = DataFile->WriteFields();
  else if (&File == IndexFile.get())
    DefinitionsWritten = IndexFile->WriteIndexes(false);
  // The header goes last: its stamp tells other processes the file changed.
  const bool HeaderWritten = File.WriteHeader(ForceHeader || BuffersWritten);
  if ((BuffersWritten || DefinitionsWritten || HeaderWritten) && (OSFlush || ForceBufferFlush()))
    FlushToDisk(File);
  return HeaderWritten;
}

void TDataTable::WriteOutFlush(const TFlushBuffersOptions& Options,
                               const std::function<void()>& BeforeCommit) {
  const bool Adjust = Options.Adjust;
  const bool ForceDataHeader = Options.ForceDataHeader;
  const bool ForceIndexHeader = Options.ForceIndexHeader;
  const bool ForceBlobHeader = Options.ForceBlobHeader;
  const bool OSFlush = Options.OSFlush;
  // A commit over several tables owns the journal and ends it itself.
  if (FJournal != nullptr && FOwnJournal == nullptr) {
    WriteOutBuffers(ForceDataHeader, ForceIndexHeader, ForceBlobHeader, OSFlush);
    if (Adjust) AdjustCaches();
    return;
  }
  // An exclusive table's changes stay marked when the flush is undone.
  // Nothing leaves its cache before the flush has ended (the caches are
  // adjusted only then), so every one of them is found again.
  std::vector<std::pair<TBufferedFile*, std::int32_t>> Changed;
  const std::initializer_list<TBufferedFile*> Files = {DataFile.get(), IndexFile.get(),
                                                       BlobFile.get()};
  if (Exclusive)
    for (TBufferedFile* File : Files)
      for (const std::int32_t Number : File->ModifiedBlocksBelow())
        Changed.emplace_back(File, Number);
  FFlushing = true;
  try {
    WriteOutBuffers(ForceDataHeader, ForceIndexHeader, ForceBlobHeader, OSFlush);
    if (BeforeCommit) BeforeCommit();
    if (FOwnJournal) FOwnJournal->Commit();
  } catch (...) {
    FFlushing = false;
    // Undone whole at once; when even that fails the journal stays for the
    // next opener or writer.
    if (FOwnJournal) {
      try {
        FOwnJournal->RollBack();
      } catch (...) {
        FStaleCaches = true;
        FJournalLeft = true;
      }
    }
    FOwnJournal.reset();
    FJournal = nullptr;
    for (const auto& [File, Number] : Changed) {
      if (TBuffer* Buffer = File->FindBuffer(Number)) Buffer->Modified = true;
    }
    try {
      RecoverFromFailedFlush();
    } catch (...) {
    }
    throw;
  }
  FFlushing = false;
  FOwnJournal.reset();
  FJournal = nullptr;
  if (Adjust) AdjustCaches();
}

void TDataTable::AdjustCaches() {
  for (TBufferedFile* File :
       {static_cast<TBufferedFile*>(DataFile.get()), static_cast<TBufferedFile*>(IndexFile.get()),
        static_cast<TBufferedFile*>(BlobFile.get())})
    if (File->IsOpen) File->AdjustBuffers();
}

void TDataTable::WriteOutBuffers(bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader,
                                 bool OSFlush) {
  // Other processes watch the data header's stamp only, so the data file is
  // written last: a reader that sees its new stamp finds the index pages and
  // BLOB blocks already in place, and a flush that fails on the way leaves
  // the old stamp. The data header is written whenever another header is.
  bool OtherHeaderWritten = false;
  if (IndexFile->IsOpen) OtherHeaderWritten = FlushFile(*IndexFile, ForceIndexHeader, OSFlush);
  if (HasBlobs() && BlobFile->IsOpen)
    OtherHeaderWritten = FlushFile(*BlobFile, ForceBlobHeader, OSFlush) || OtherHeaderWritten;
  if (DataFile->IsOpen) FlushFile(*DataFile, ForceDataHeader || OtherHeaderWritten, OSFlush);
}

void TDataTable::FreeBuffers(const TFreeBuffersOptions& Options) {
  const bool Adjust = Options.Adjust;
  const bool RereadHeaders = Options.RereadHeaders;
  const bool RereadIndexDefinitions = Options.RereadIndexDefinitions;
  if (FOwnJournal) {
    // Changes dropped unflushed: what a full cache wrote of them is undone
    // too (or, failing that, at the next open).
    std::unique_ptr<TRollbackJournal> Running = std::move(FOwnJournal);
    FJournal = nullptr;
    Running->RollBack();
  }
  const auto Free = [&](TBufferedFile& File) {
    File.FreeBuffers();
    if (Adjust) File.AdjustBuffers();
    if (RereadHeaders) File.ReadHeader();
  };
  if (DataFile->IsOpen) Free(*DataFile);
  if (IndexFile->IsOpen) {
    Free(*IndexFile);
    if (RereadIndexDefinitions) IndexFile->ReadIndexes();
  }
  if (HasBlobs() && BlobFile->IsOpen) Free(*BlobFile);
}

void TDataTable::FlushOSBuffers() {
  if (ReadOnly || ForceBufferFlush()) return;
  if (DataFile->IsOpen) FlushToDisk(*DataFile);
  if (IndexFile->IsOpen) FlushToDisk(*IndexFile);
  if (BlobFile->IsOpen) FlushToDisk(*BlobFile);
}

bool TDataTable::PerformChangeDetection() {
  if (FStaleCaches && DataFile->IsOpen) {
    FStaleCaches = false;
    FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    return true;
  }
  if (!DataFile->IsOpen || !DataFile->CheckForChanges()) return false;
  DataFile->FreeBuffers();
  if (IndexFile->IsOpen) {
    IndexFile->ReadHeader();
    IndexFile->FreeBuffers();
  }
  if (HasBlobs() && BlobFile->IsOpen) {
    BlobFile->ReadHeader();
    BlobFile->FreeBuffers();
  }
  return true;
}

bool TDataTable::ReadLockDetectsChange(TDataCursor* Cursor) {
  if (CursorReadLock) return CursorReadLock(Cursor);
  return ReadLockTable();
}

// --- Passwords ----------------------------------------------------------------------

void TDataTable::VerifyDigest(const TMD5Digest& Stored) {
  for (;;) {
    if (TDataPassword* Found = CheckForDigest(Stored)) {
      Password->Copy(Found);
      return;
    }
    if (!AskForPassword()) RaiseTableError(VORLEX_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::GetDigestForPassword(const std::string& PasswordText, TMD5Digest& Out) {
  for (;;) {
    if (TDataPassword* Found = GetDataPassword(PasswordText)) {
      Password->Copy(Found);
      Out = Password->Digest;
      vorlex::Encrypt(Password->Cipher, reinterpret_cast<char*>(Out.data()),
                      static_cast<int>(Out.size()));
      return;
    }
    if (!AskForPassword()) RaiseTableError(VORLEX_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::UpdateDataHeader(std::int32_t LocaleID, std::uint16_t UserMajorVersion,
                                  std::uint16_t UserMinorVersion, bool Encrypted,
                                  const std::string& PasswordText, const std::string& Description,
                                  std::int32_t IndexPageSize, std::int32_t BlobBlockSize,
                                  std::int32_t LastAutoIncID) {
  TMD5Digest Digest{};
  if (Encrypted) GetDigestForPassword(PasswordText, Digest);
  DataFile->UpdateHeader(LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Digest,
                         Description, IndexPageSize, BlobBlockSize, LastAutoIncID);
}

}  // namespace vorlex
