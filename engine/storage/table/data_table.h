// TDataTable: one physical table as one database object sees it. It owns the
// table's data, index and BLOB files, its entry in the database's lock file,
// the record, table and semaphore locks its cursors hold and the password
// that deciphers it. Every cursor of the database on the table shares this
// object; it is the cursors' only road to stored records, index pages and
// BLOB blocks, and it decides when buffers are written, reread or dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/os/files/os_watched_name.h"
#include "engine/foundation/types/records_bitmap.h"
#include "engine/storage/blobfile/blob_file.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/data_file_owner.h"
#include "engine/storage/datafile/record_lock_runs.h"
#include "engine/storage/indexfile/index_file.h"
#include "engine/storage/journal/rollback_journal.h"
#include "engine/storage/lockfile/data_table_locks.h"
#include "engine/storage/table/create_table_options.h"
#include "engine/storage/table/static_table_info.h"
#include "engine/storage/table/table_buffer_options.h"
#include "engine/storage/table/table_commit_options.h"
#include "engine/storage/table/table_directory.h"

namespace vorlex {

class EVORLEXEngineError;
struct TSwapTable;
class TSwapLook;
class TDataCursor;
class TDataSession;

// Semaphores a table offers, numbered from 1.
inline constexpr std::int32_t TableMaxSemaphores = 1024;
// Bits the record-lock sets start with; they grow to the highest record locked.
inline constexpr std::int32_t InitialRecordLockBits = 8192;

class TDataTable : public TDataFileOwner {
 public:
  TDataTable(TTableDirectory* ADirectory, const std::string& ATableName,
             const std::string& AProperName = "");
  // Closes the table (discarding a temporary table's changes) and frees it.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // --- Lifecycle -------------------------------------------------------------
  // File names and options of the three files; the temporary attribute only
  // when WithTemporaryAttribute.
  void AssignTableParams(bool WithTemporaryAttribute);
  // Opens the three files (counted unless Uncounted); a missing or too short
  // index file is made anew and IndexMissing set. A failure leaves the table
  // closed with its use count as before.
  void OpenTable(bool Uncounted = false, bool CheckHeadersToo = true);
  // Lowers the use count unless Uncounted and closes the files once nothing
  // keeps the table open. Discard drops an exclusive temporary table's changes.
  void CloseTable(bool Discard = false, bool Uncounted = false);
  // Creates the three files (the BLOB file only with BLOB fields) and leaves
  // the table open with one use; on failure deletes what it made.
  void CreateTable(const TCreateTableOptions& Options, std::uint16_t FieldCount,
                   const TFieldDefinition* const* FieldDefinitions,
                   std::uint8_t SecondaryIndexCount, const TIndexDefinition* IndexDefinitions);
  void DeleteTable();
  // Renames the files into Target's directory under NewName, replacing the
  // files of a table of that name there, or, with ToBackupFiles, to the
  // backup extensions (older backup files replaced). Under swap records:
  // after a failure at any step, or the death of the process, the table
  // stands whole under its old name or under the new one, and a replaced
  // table whole until the rename completes (table_rename.cpp). 11010 when
  // the table has no data file.
  void RenameTable(TTableDirectory* Target, const std::string& NewName, bool ToBackupFiles);

  void IncUseCount() { ++UseCount; }
  void DecUseCount() {
    if (UseCount > 0) --UseCount;
  }
  void IncClientUseCount() { ++ClientUseCount; }
  void DecClientUseCount() {
    if (ClientUseCount > 0) --ClientUseCount;
  }

  std::string GetProperTableName() const { return ProperName.empty() ? TableName : ProperName; }
  std::string GetProperDataDirectoryName() const;
  TDataSession* GetDataSession() const;
  bool GetIsRemote() const;
  bool GetConnected() const;

  // A remote table's headers and definitions from the server's static
  // table information; a table whose files are read-only is read-only too.
  // 15002 for an item of the wrong size.
  void UnpackStaticTableInfo(const TStaticTableInfo& Info);
  // A remote table's data-file counters from a cursor info: physical
  // records used, last autoincrement value, LastUpdated as a full date-time
  // value, record count. The static information (header and field
  // definitions) comes through the data file's UnpackStaticTableInfo.
  void UnpackVariableTableInfo(std::int32_t PhysicalRecordsUsed, std::int32_t LastAutoIncID,
                               double LastUpdated, std::int32_t RecordCount) {
    DataFile->UnpackVariableTableInfo(PhysicalRecordsUsed, LastAutoIncID, LastUpdated, RecordCount);
  }

  // --- Headers and contents ------------------------------------------------------
  void ReadHeaders();
  void CheckHeaders();
  void ClearHeaders();
  void ClearIndexHeader();
  // Empty the table's files (the index file alone). A journaled table is
  // refused, naming it, before anything is written when its journal cannot
  // be had; its emptied headers are written under the journal first, and
  // the files cut after them only then, so that a failure on the way
  // leaves the table as it was.
  void EmptyTable();
  void EmptyIndex();
  // Each file's header repair; BlobResult is true without BLOB fields.
  void RepairHeaders(TDataCursor* Cursor, bool ReportOnly, bool& DataResult, bool& IndexResult,
                     bool& BlobResult);
  void GetDataHeader(TDataHeader& Out) const { DataFile->GetHeader(Out); }
  void GetIndexHeader(TIndexHeader& Out) const { IndexFile->GetHeader(Out); }
  // Only with BLOB fields; Out is left as it is otherwise.
  void GetBlobHeader(TBlobHeader& Out) const;
  void InternalBackupIndex(TTableDirectory* Database);
  void InternalRestoreIndex(TTableDirectory* Database, bool SkipCopy, bool DeleteBackup);

  // --- Accessors -------------------------------------------------------------------
  std::int32_t GetRecordCount() const { return DataFile->GetRecordCount(); }
  void SetRecordCount(std::int32_t Value) { DataFile->SetRecordCount(Value); }
  void IncRecordCount() { DataFile->IncRecordCount(); }
  void DecRecordCount() { DataFile->DecRecordCount(); }
  std::uint16_t GetFieldCount() const { return DataFile->GetFieldCount(); }
  std::uint16_t GetBlobFieldCount() const { return DataFile->GetBlobFieldCount(); }
  std::uint16_t GetRecordSize() const { return DataFile->GetRecordSize(); }
  std::uint16_t GetRecordBufferSize() const { return DataFile->GetBufferSize(); }
  std::int32_t GetBlobBlockSize() const { return DataFile->GetBlobBlockSize(); }
  std::uint16_t GetBlobBlockBufferSize() const { return BlobFile->GetBufferSize(); }
  std::int32_t GetIndexPageSize() const { return DataFile->GetIndexPageSize(); }
  std::uint16_t GetIndexPageBufferSize() const { return IndexFile->GetBufferSize(); }
  std::int32_t GetLocaleID() const { return DataFile->GetLocaleID(); }
  std::uint16_t GetUserMajorVersion() const { return DataFile->GetUserMajorVersion(); }
  std::uint16_t GetUserMinorVersion() const { return DataFile->GetUserMinorVersion(); }
  std::uint8_t GetVersionNum() const { return DataFile->GetVersionNum(); }
  std::string GetDescription() const;
  double GetLastUpdated() const { return DataFile->GetLastUpdated(); }
  bool GetEncrypted() const { return DataFile->GetEncrypted(); }

  TFieldDefinition* GetFieldDefinitionByPos(std::int16_t Pos) {
    return DataFile->GetFieldDefinitionByPos(Pos);
  }
  void UpdateFieldDefinitionByPos(std::int16_t Pos, const TFieldDefinition& Definition) {
    DataFile->UpdateFieldDefinitionByPos(Pos, Definition);
  }
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t FieldNo) {
    return DataFile->GetFieldDefinitionByNumber(FieldNo);
  }
  TFieldDefinition* GetFieldDefinitionByName(const std::string& Name) {
    return DataFile->GetFieldDefinitionByName(Name);
  }
  std::int16_t GetFieldNumber(const std::string& Name) { return DataFile->GetFieldNumber(Name); }

  std::uint8_t GetIndexCount() const { return IndexFile->GetIndexCount(); }
  void SetIndexCount(std::uint8_t Value) { IndexFile->SetIndexCount(Value); }
  bool GetAutoPrimaryIndex() const { return IndexFile->GetAutoPrimaryIndex(); }
  TIndexDefinition* GetIndexDefinition(int Slot) { return IndexFile->GetIndexDefinition(Slot); }
  void SetIndexDefinition(int Slot, const TIndexDefinition& Definition) {
    IndexFile->SetIndexDefinition(Slot, Definition);
  }
  void UpdateIndexDefinition(int Slot, const TIndexDefinition& Definition) {
    IndexFile->UpdateIndexDefinition(Slot, Definition);
  }
  bool IndexExists(const std::string& Name) const { return IndexFile->IndexExists(Name); }
  void AddPrimaryIndex(const TIndexDefinition& Definition) {
    IndexFile->AddPrimaryIndex(Definition);
  }
  void AddSecondaryIndex(const TIndexDefinition& Definition) {
    IndexFile->AddSecondaryIndex(Definition);
  }
  void DeleteIndex(int Slot, bool Remove) { IndexFile->DeleteIndex(Slot, Remove); }
  std::int32_t GetRootPageNumber(int Slot) const { return IndexFile->GetRootPageNumber(Slot); }
  void SetRootPageNumber(int Slot, std::int32_t Value) {
    IndexFile->SetRootPageNumber(Slot, Value);
  }
  std::int32_t GetDataRootPageNumber(int Slot) const {
    return IndexFile->GetDataRootPageNumber(Slot);
  }
  void SetDataRootPageNumber(int Slot, std::int32_t Value) {
    IndexFile->SetDataRootPageNumber(Slot, Value);
  }
  std::int32_t GetNextFreePageNumber() const { return IndexFile->GetNextFreePageNumber(); }
  void SetNextFreePageNumber(std::int32_t Value) { IndexFile->SetNextFreePageNumber(Value); }

  std::int32_t GetLastRecordID() const { return DataFile->GetLastRecordID(); }
  void SetLastRecordID(std::int32_t Value) { DataFile->SetLastRecordID(Value); }
  std::int32_t GetNextRecordID() { return DataFile->GetNextRecordID(); }
  std::int32_t GetLastAutoIncID() const { return DataFile->GetLastAutoIncID(); }
  void SetLastAutoIncID(std::int32_t Value) { DataFile->SetLastAutoIncID(Value); }
  std::int32_t GetLastBlobSignature() const { return DataFile->GetLastBlobSignature(); }
  void SetLastBlobSignature(std::int32_t Value) { DataFile->SetLastBlobSignature(Value); }
  std::int32_t GetNextBlobSignature() { return DataFile->GetNextBlobSignature(); }
  std::int32_t GetNextFreeRecordNumber() const { return DataFile->GetNextFreeRecordNumber(); }
  void SetNextFreeRecordNumber(std::int32_t Value) { DataFile->SetNextFreeRecordNumber(Value); }
  std::int32_t GetNextFreeBlockNumber() const { return BlobFile->GetNextFreeBlockNumber(); }
  void SetNextFreeBlockNumber(std::int32_t Value) { BlobFile->SetNextFreeBlockNumber(Value); }

  std::int32_t GetLastDataUpdateStamp() const { return DataFile->GetLastUpdateStamp(); }
  std::int32_t GetLastIndexUpdateStamp() const { return IndexFile->GetLastUpdateStamp(); }
  // 0 without BLOB fields.
  std::int32_t GetLastBlobUpdateStamp() const {
    return HasBlobs() ? BlobFile->GetLastUpdateStamp() : 0;
  }
  std::int32_t GetPhysicalRecordsUsed() const { return DataFile->GetIOBlocksUsed(); }
  std::int32_t GetPhysicalPagesUsed() const { return IndexFile->GetIOBlocksUsed(); }
  std::uint64_t GetIndexPageHandOuts() const { return IndexFile->HandOutCount(); }
  std::int32_t GetPhysicalBlocksUsed() const;
  std::int64_t GetDataFileSize() const { return DataFile->GetFileSize(); }
  std::int64_t GetIndexFileSize() const { return IndexFile->GetFileSize(); }
  // 0 without BLOB fields.
  std::int64_t GetBlobFileSize() const;

  std::uint32_t GetDataCacheHits() const { return DataFile->Statistics().CacheHits; }
  std::uint32_t GetDataCacheMisses() const { return DataFile->Statistics().CacheMisses; }
  std::uint32_t GetDataReads() const { return DataFile->Statistics().Reads; }
  std::uint32_t GetDataWrites() const { return DataFile->Statistics().Writes; }
  std::uint32_t GetIndexCacheHits() const { return IndexFile->Statistics().CacheHits; }
  std::uint32_t GetIndexCacheMisses() const { return IndexFile->Statistics().CacheMisses; }
  std::uint32_t GetIndexReads() const { return IndexFile->Statistics().Reads; }
  std::uint32_t GetIndexWrites() const { return IndexFile->Statistics().Writes; }
  std::uint32_t GetBlobCacheHits() const { return BlobFile->Statistics().CacheHits; }
  std::uint32_t GetBlobCacheMisses() const { return BlobFile->Statistics().CacheMisses; }
  std::uint32_t GetBlobReads() const { return BlobFile->Statistics().Reads; }
  std::uint32_t GetBlobWrites() const { return BlobFile->Statistics().Writes; }

  // --- The road to storage -----------------------------------------------------
  // Each hands out a held buffer (give it back with the Put call); false, with
  // the buffer null (GetPage: null), when change detection found another
  // process's changes and the caller must start its operation over.
  bool GetRecord(TDataCursor* Cursor, std::int32_t Number, bool ReadAhead, std::uint8_t Direction,
                 TRecord*& Record);
  void PutRecord(TRecord* Record);
  TPage* GetPage(TDataCursor* Cursor, std::uint8_t IndexSlot, std::int32_t Number);
  // Page Number held when the index cache holds it (no read, no lock, no
  // new page); null otherwise, and nothing is taken.
  TPage* GetCachedPage(std::int32_t Number) {
    return static_cast<TPage*>(IndexFile->GetCachedBuffer(Number));
  }
  void PutPage(TPage* Page);
  bool GetBlock(TDataCursor* Cursor, std::int32_t Number, bool ReadAhead, std::uint8_t Direction,
                TBlock*& Block);
  void PutBlock(TBlock* Block);
  // Free-standing buffers, not in any cache.
  TRecord* CreateRecord();
  void FreeRecord(TRecord*& Record);
  TPage* CreatePage(std::uint8_t IndexSlot);
  void FreePage(TPage* Page);
  // The engine cipher keyed with the table password; nothing without one.
  void Encrypt(char* Bytes, int Length);
  void Decrypt(char* Bytes, int Length);

  // --- Flushing and change detection -------------------------------------------------
  // Writes out every changed buffer and the headers that changed or are
  // forced; nothing for a read-only table.
  // In line: inside a transaction, where it only renews stamps, a post
  // calls it once per record.
  void FlushBuffers(const TFlushBuffersOptions& Options = {}) {
    if (ReadOnly) return;
    if (FInTransaction) {
      UpdateHeaderStamps(Options.ForceDataHeader, Options.ForceIndexHeader,
                         Options.ForceBlobHeader);
      return;
    }
    WriteOutFlush(Options);
  }
  // Renews the stamp of each file asked for that is open (the BLOB file's
  // only with BLOB fields). In line for the same reason as FlushBuffers.
  void UpdateHeaderStamps(bool Data, bool Index, bool Blob) {
    if (Data && DataFile->IsOpen) DataFile->UpdateHeaderStamp();
    if (Index && IndexFile->IsOpen) IndexFile->UpdateHeaderStamp();
    if (Blob && HasBlobs() && BlobFile->IsOpen) BlobFile->UpdateHeaderStamp();
  }
  // Drops every buffer unwritten, undoing what a full cache already wrote.
  void FreeBuffers(const TFreeBuffersOptions& Options = {});
  void FlushOSBuffers();
  // True when another process changed the table: its caches were dropped
  // and its headers reread.
  bool PerformChangeDetection();
  // A look at the data file's stored update stamp without the read lock:
  // true when another writer may have committed since this object last
  // detected changes, so that a reader must run the change detection under
  // the read lock before it trusts its caches. A reader served wholly from
  // its caches never takes that lock on its own, and would keep showing the
  // table as it stood at its last disk read. False while this object holds
  // any lock-file lock (no other writer can commit then) and for tables
  // without lock-file entry (exclusive, read-only, remote). In line: a
  // cursor asks on every step, and mostly under a lock that settles it.
  bool StoredStampMoved() {
    if (Locks == nullptr || Locks->HeldLocks != 0 || TableLocked || TableLockKept) return false;
    return DataFile->StoredStampMoved();
  }

  // --- Passwords -------------------------------------------------------------------
  // The session's active password that deciphers Stored, or null.
  TDataPassword* CheckForDigest(const TMD5Digest& Stored) const {
    return Directory ? Directory->CheckForDigest(Stored) : nullptr;
  }
  // The session's active password with exactly this text, or null.
  TDataPassword* GetDataPassword(const std::string& Text) const {
    return Directory ? Directory->GetDataPassword(Text) : nullptr;
  }
  // The session's password callback: true to look again.
  bool AskForPassword() const { return Directory != nullptr && Directory->AskForPassword(); }
  void VerifyDigest(const TMD5Digest& Stored) override;
  // The enciphered digest of the session password with that text; the
  // table's password becomes a copy of it.
  void GetDigestForPassword(const std::string& PasswordText, TMD5Digest& Out);
  void UpdateDataHeader(std::int32_t LocaleID, std::uint16_t UserMajorVersion,
                        std::uint16_t UserMinorVersion, bool Encrypted,
                        const std::string& PasswordText, const std::string& Description,
                        std::int32_t IndexPageSize, std::int32_t BlobBlockSize,
                        std::int32_t LastAutoIncID);
  std::string GetPassword() const { return Password->Password; }

  // --- Lock-file locks ---------------------------------------------------------------
  // True when taking the lock found another process's changes. The unlocks
  // leave a lock a caller holds taken.
  bool ReadLockTable();
  void ReadUnlockTable();
  bool WriteLockTable();
  void WriteUnlockTable();

  // --- Lock holds ------------------------------------------------------------------------
  // A user of a cursor who keeps a table lock across several operations
  // holds it: the read lock to read two tables as of one moment or to copy
  // a table no writer changes meanwhile, the write lock to make several
  // changes no other writer comes between. Every read ends with
  // ReadUnlockTable and every change with WriteUnlockTable, whether or not
  // the operation took the lock itself; while the lock is held those
  // unlocks leave it taken, and only the release of the last hold lets it
  // go. Holds nest, are counted apart for the two locks, and belong to this
  // object, so to every cursor of its database; shutting the table drops
  // them.
  // Takes the read lock (ReadLockTable, whose answer it passes on) and
  // counts one hold.
  bool HoldReadLock();
  // Drops one hold (none held: nothing to drop) and, when none is left,
  // releases the lock as ReadUnlockTable does.
  void ReleaseReadLock();
  bool ReadLockIsHeld() const { return FReadHolds > 0; }
  // The same for the write lock (WriteLockTable and WriteUnlockTable).
  bool HoldWriteLock();
  void ReleaseWriteLock();
  bool WriteLockIsHeld() const { return FWriteHolds > 0; }

  // --- Record, table and semaphore locks ------------------------------------------------
  bool LockRecord(std::int32_t Number);
  void UnlockRecord(std::int32_t Number);
  // Inside a transaction, for a record whose lock a run of appended slots
  // or the transaction holds already: records at once what LockRecord and
  // UnlockRecord leave together (the lock kept to the transaction's end).
  // False, with nothing changed, when that does not apply.
  bool KeepTransactionRecordLock(std::int32_t Number);
  bool RecordIsLocked(std::int32_t Number) const { return CheckForRecordLock(Number); }
  bool CheckForRecordLock(std::int32_t Number) const;
  bool CheckForTransactionRecordLock(std::int32_t Number) const;
  void UnlockAll(bool TransactionEnd);
  bool LockTable();
  void UnlockTable();
  bool TableIsLocked() const { return TableLocked; }
  bool LockSemaphore(std::int32_t Number);
  bool UnlockSemaphore(std::int32_t Number);
  void UnlockAllSemaphores();

  // --- Transactions --------------------------------------------------------------------
  void StartTransaction();
  void CommitTransaction(const TTableCommitOptions& Options = {});
  void RollbackTransaction();

  // --- Journal -------------------------------------------------------------------------
  // Writes of this table go through a rollback journal: a local table on
  // disk that is not temporary and may be written.
  bool Journaled() const;
  // Deals with a journal that a dead writer left beside the table: rolled
  // back (with the other tables of its unit) under their write locks, or
  // removed when its unit committed. True when one was found; an open
  // table's caches are then dropped and its headers reread by the caller.
  bool RecoverJournal();
  // Makes sure a change can be journaled before its first write: the
  // table's journal file is opened, or made, now and kept for the flushes
  // that follow. A journal that cannot be had (a read-only folder, a folder
  // at its name) refuses the change, naming the table with the cause,
  // before any byte of the table is written. Nothing for a table that is
  // not journaled, or while a journal runs.
  void PrepareJournal();
  // Something a flush would write waits in the caches or headers.
  bool HasPendingWrites() const;
  // Journals every piece the next flush will write into Journal (a member
  // of a commit over several tables) and writes the journal; the flush then
  // uses it instead of one of its own until DetachJournal.
  void AttachJournal(TRollbackJournal& Journal);
  void DetachJournal() { FJournal = nullptr; }

  // A change of many steps that a failure or a kill must undo together (a
  // repair, which mends headers, cuts files, empties the index and builds
  // it anew): from BeginWholeUnit every write and cut of the table goes
  // into one journal unit that no flush commits, a cut keeping what it
  // removes. CommitWholeUnit writes what the caches hold and commits the
  // unit; AbandonWholeUnit puts the files back as they were and drops what
  // the caches and headers hold (a journal that cannot be rolled back now is
  // left to the next opener). Nothing for a table that is not journaled.
  // BeginWholeUnit refuses, naming the table, when no journal can be had.
  void BeginWholeUnit();
  void CommitWholeUnit();
  void AbandonWholeUnit() noexcept;
  // After a flush whose writes were undone on disk: a shared table drops its
  // caches and rereads its headers; an exclusive one keeps its changes
  // cached and marked, to be written at the next flush.
  void RecoverFromFailedFlush();

  // --- Undo of one post ----------------------------------------------------------------
  // Outside a transaction a post that fails leaves nothing of itself in the
  // caches: BeginPostUndo saves the three headers and has each file keep the
  // before-images of the blocks the post takes (a full cache grows instead of
  // writing during the post); UndoPost puts the headers and blocks back as
  // they were, earlier changes still waiting in the cache included, and
  // EndPostUndo keeps the post. A file whose caches were dropped on the way
  // (a failed flush, undone on disk by the journal) is read again from disk
  // instead. Inside a transaction nothing is kept: the transaction's rollback
  // rules hold.
  void BeginPostUndo();
  void UndoPost();
  void EndPostUndo();

  // --- TCacheTable ----------------------------------------------------------------------
  bool IsLocal() const override { return !GetIsRemote(); }
  bool ReadLockDetectsChange(TDataCursor* Cursor) override;
  bool StrictChangeDetection() const override;
  // Final: a post asks once per row, through the cursor's table.
  bool InTransaction() const final { return FInTransaction; }
  bool ForceBufferFlush() const override;
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  void* CipherContext() const override;
  std::string GetTableName() const { return TableName; }
  std::string GetShownTableName() const override { return GetProperTableName(); }
  std::string GetDatabaseName() const override { return GetProperDataDirectoryName(); }
  void BeforeFileWrite(TBufferedFile& File, std::int64_t Offset, std::int64_t Count) override;
  void BeforeFileWrites(TBufferedFile& File, const std::vector<TFileRegion>& Regions) override;
  void BeforeFileCut(TBufferedFile& File, std::int64_t Offset) override;
  bool WritesToMakeRoom() const override { return !FInTransaction && !Exclusive && !FPostUndo; }

  // The road a block read takes to the table read lock. The cursor installs
  // its own, which remembers the lock to release when its operation ends;
  // without one the table takes the read lock itself and keeps it until
  // ReadUnlockTable.
  bool HasCursorReadLock() const { return static_cast<bool>(CursorReadLock); }
  void SetCursorReadLock(std::function<bool(TDataCursor*)> ReadLock) {
    CursorReadLock = std::move(ReadLock);
  }

  // --- State the cursors and the database read -----------------------------------------
  TTableDirectory* GetDirectory() const { return Directory; }
  std::uint16_t GetUseCount() const { return UseCount; }
  std::uint16_t GetClientUseCount() const { return ClientUseCount; }
  // The table's name after its files were renamed inside its database; the
  // name it was asked for by goes.
  void SetRenamedName(const std::string& Name) {
    TableName = Name;
    ProperName.clear();
  }
  bool GetIsOpen() const { return IsOpen; }
  bool GetExclusive() const { return Exclusive; }
  void SetExclusive(bool Value) { Exclusive = Value; }
  bool GetReadOnly() const { return ReadOnly; }
  void SetReadOnly(bool Value) { ReadOnly = Value; }
  bool GetFilesReadOnly() const { return FilesReadOnly; }
  void SetIsTemporary(bool Value) { IsTemporary = Value; }
  // The table's entry in the database's lock file (owned there), or null.
  TDataTableLocks* GetLocks() const { return Locks; }
  // A lock the table holds for the whole transaction (taken and let go
  // inside it).
  bool TableLockIsKept() const { return TableLockKept; }
  // The record locks the transaction keeps; open for tests that break the
  // record-lock bookkeeping on purpose.
  TRecordsBitmap& GetTransactionRecordLocks() { return TransactionRecordLocks; }
  // The index file was missing or too short at open and was made anew.
  bool GetIndexMissing() const { return IndexMissing; }
  void SetIndexMissing(bool Value) { IndexMissing = Value; }
  // The table's password, or null before one is set.
  TDataPassword* GetPasswordObject() const { return Password.get(); }

  // The three files, for the cursors' reads and writes below the table.
  TDataFile* GetDataFile() const { return DataFile.get(); }
  TIndexFile* GetIndexFile() const { return IndexFile.get(); }
  TBlobFile* GetBlobFile() const { return BlobFile.get(); }

 private:
  std::function<bool(TDataCursor*)> CursorReadLock;

  TTableDirectory* Directory;
  std::uint16_t UseCount = 0;
  std::uint16_t ClientUseCount = 0;
  std::string TableName;
  std::string ProperName;
  bool IsOpen = false;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool FilesReadOnly = false;
  bool IsTemporary = false;
  TDataTableLocks* Locks = nullptr;  // owned by the database's lock file
  TRecordsBitmap RecordLocks;
  TRecordsBitmap TransactionRecordLocks;
  // Locks taken ahead for the records a transaction appends; released when
  // it ends, with the kept record locks.
  TRecordLockRuns AppendLockRuns;
  bool TableLocked = false;
  bool TableLockKept = false;
  TRecordsBitmap Semaphores;
  std::unique_ptr<TDataFile> DataFile;
  std::unique_ptr<TIndexFile> IndexFile;
  std::unique_ptr<TBlobFile> BlobFile;
  bool IndexMissing = false;
  bool FInTransaction = false;
  bool Written = false;
  std::unique_ptr<TDataPassword> Password;

  // Holds of the read and the write lock.
  int FReadHolds = 0;
  int FWriteHolds = 0;
  // The journal the running flush writes: its own, or a commit unit's.
  TRollbackJournal* FJournal = nullptr;
  std::unique_ptr<TRollbackJournal> FOwnJournal;
  // The running unit of BeginWholeUnit, which FJournal then names.
  std::unique_ptr<TRollbackJournal> FWholeUnit;
  bool FFlushing = false;
  // A failed flush could not be undone on disk: what the caches and headers
  // hold is reread before the table is used again (by then the journal has
  // been rolled back by whoever opened or wrote the table next).
  bool FStaleCaches = false;
  // The journal of a flush that could not be undone is still on disk.
  bool FJournalLeft = false;
  // Starts the flush's own journal, a unit of one, when none runs.
  void StartOwnJournal();
  // A new journal of this table alone, its file made before the first byte
  // of a table file is written; refused naming the table when it cannot be.
  std::unique_ptr<TRollbackJournal> OpenOwnUnit();
  // A post's undo is kept: the headers as they stood before it.
  bool FPostUndo = false;
  TDataHeader FUndoDataHeader;
  TIndexHeader FUndoIndexHeader;
  TBlobHeader FUndoBlobHeader;

  // FlushBuffers outside a transaction: the buffers written under the
  // journal, and the caches adjusted when asked. BeforeCommit, when given,
  // runs once the buffers are written, inside the flush's unit: what it
  // raises undoes the flush as a failed write would.
  void WriteOutFlush(const TFlushBuffersOptions& Options,
                     const std::function<void()>& BeforeCommit = {});
  // The flush proper: index and BLOB files, then the data file.
  void WriteOutBuffers(bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader,
                       bool OSFlush);
  std::uint8_t JournalKindOf(const TBufferedFile& File) const;
  // Called in the handler of Failure: raises it again naming this table
  // (same code) when it is about the journal file, as the user knows the
  // table and not its journal; rethrows it as it is otherwise.
  [[noreturn]] void RaiseForJournal(const EVORLEXEngineError& Failure) const;
  // AttachJournal's journal writing.
  void CoverForCommit(TRollbackJournal& Journal);
  // What EmptyFiles empties.
  enum class TEmptied : std::uint8_t { Table, Index };
  // EmptyTable and EmptyIndex: the open files concerned cut after their
  // headers, whose counts are reset; for a journaled table one unit that a
  // kill at any moment leaves old or emptied.
  void EmptyFiles(TEmptied Which);
  // A journal file of this table exists (and the table is journaled).
  bool JournalBeside() const;
  // Where JournalBeside looks for the journal.
  mutable TOSWatchedName FJournalName;
  // The journal's file name, built once for the table name it was built for
  // (a rename gives the table a new one) instead of on every read lock: the
  // directory's path is fixed for the table's life.
  const std::string& OwnJournalFileName() const;
  mutable std::string FJournalFileName;
  mutable std::string FJournalFileNameOf;
  // Deletes the table's journal file, if any (the table is new or deleted).
  void RemoveJournal();
  // Finishes the work of a swap of the table's files that a failed or dead
  // operation left (table_swap_record.h) before the files are used, and
  // waits out a live swap's moving of them; raises when they cannot be put
  // back whole now. The files stand whole while the answer is held (none
  // for a table no swap concerns); it holds the table's read lock in the
  // lock file, so it goes before this table takes a lock there itself.
  std::unique_ptr<TSwapLook> LookAtFiles();
  // The table as its swap records name it.
  TSwapTable SwapPlace() const;
  // The table closes: the journal file kept open for its next flush goes,
  // and an empty one left by a writer that died goes from the disk.
  void ReleaseJournal();
  // Each open file's cache shrunk back to its capacity.
  void AdjustCaches();
  [[noreturn]] void RaiseTableError(std::uint16_t Code) const;
  bool HasBlobs() const { return DataFile->GetBlobFieldCount() > 0; }
  void RecreateIndexFile();
  // True when the index file is too short to hold its header and definitions.
  bool IndexFileTooShort() const;
  void CloseFiles();
  // Closing proper, whatever the use counts: written out (exclusive) or
  // dropped (Discard, temporary), every lock released, the files closed.
  void ShutTable(bool Discard);
  // Every lock released, the holds forgotten first.
  void ReleaseAllLocks();
  // Counts one hold in Holds of the lock just taken; passes Changed, the
  // lock's answer, on.
  static bool CountHold(int& Holds, bool Changed);
  // Drops one hold of Holds (none held: nothing to drop); true when none
  // is left, so that the lock is to be released.
  static bool DropHold(int& Holds);
  // Inside a transaction, locks the fresh record Number (the next slot to
  // be appended) with a run of the slots after it; false when that does
  // not apply or the run is refused.
  bool ReserveAppendLocks(std::int32_t Number);
  // Whether a run of AppendLockRuns holds record Number's lock. The stretch
  // from the last record asked about to the end of its run is remembered:
  // the appends of a transaction ask for one record after another, and
  // runs are only ever added until the transaction's end forgets them all.
  bool AppendRunHolds(std::int32_t Number);
  std::int32_t FRunStretchFirst = 0;
  std::int32_t FRunStretchLast = -1;
  // Whether the table read lock the record lock takes for its change
  // detection is taken already, or cannot be taken at all: a held read,
  // write or transaction lock (or none kept in a lock file). The read lock
  // then neither locks nor detects anything.
  bool ReadLockCovered() const;
  // Whether this object may write the table's files now: it holds the table
  // write lock (its own or the database's) or a table lock, or the table
  // keeps no lock-file entry (exclusive, read-only or temporary).
  bool WriteLockCovered() const;
  // One file's part of a flush: buffers, definitions, then the header;
  // true when its header was written.
  bool FlushFile(TBufferedFile& File, bool ForceHeader, bool OSFlush);
  // Flushes File to the operating system; a refusal raises the write error.
  static void FlushToDisk(TEngineFile& File);
  // Refuses (11013) a table name with a path separator or "..".
  void CheckTableName() const;
  std::string FileRoot() const;
  // Database's path + TableName + the index backup extension.
  std::string IndexBackupName(TTableDirectory* Database) const;
};

}  // namespace vorlex
