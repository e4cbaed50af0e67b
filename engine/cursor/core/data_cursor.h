// TDataCursor: the cursor over one open table, the one road to table data
// for the layers above. It is a facade over the pieces it owns, each of
// which keeps its own state:
//   - Identity(): the database it was made on, the open table, its names,
//     flags and open state (engine/cursor/lifecycle);
//   - Stamps() and the callbacks: the update stamps taken over from the
//     table, and the four callback slots (engine/cursor/lifecycle);
//   - Tree(): the B-tree of the current index with the position, range and
//     filter state it keeps inside (engine/cursor/btree);
//   - Records(): record buffers, record and block storage, field access,
//     table properties and bookmarks (engine/cursor/records);
//   - Navigation(): the moves, record reads, counts and the current record
//     kept in step with the position (engine/cursor/navigation);
//   - Indexes(): the choice of the current index and the automatic primary
//     index (engine/cursor/indexes);
//   - IndexManagement(): adding and deleting indexes, their space
//     statistics and the removal of records an index cannot keep
//     (engine/cursor/indexes);
//   - Locks(): table, record and semaphore locks, the table's caches and
//     file sizes (engine/cursor/locks);
//   - Editing(): the preparation of the records a post writes: defaults,
//     validity, autoincrement values, record IDs and hashes
//     (engine/cursor/editing).
// The table structure rules (engine/cursor/structure) keep no state: the
// cursor passes them its names, flags and definitions.
// The cursor's verbs below pass to the piece that owns them; the page-level
// work of the tree (page access, the one-page steps, the steps between
// pages) is reached through Tree(). Opening, closing and change detection
// span all pieces and are the cursor's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/core/attached_record.h"
#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/cursor/indexes/index_management.h"
#include "engine/cursor/editing/record_editing.h"
#include "engine/cursor/lifecycle/cursor_callbacks.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/update_stamps.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/structure_errors.h"
#include "engine/foundation/objects/safe_object.h"
#include "engine/storage/database/database_member.h"

namespace vorlex {

class TDataDirectory;
class TDataSession;
class TDataTable;

class TDataCursor : public TSafeObject, public TDatabaseMember {
 public:
  // A bare cursor on an open table it does not own, for work on the trees
  // alone (no database, no record buffers).
  explicit TDataCursor(TDataTable* ATable);
  // A closed cursor listed on ADirectory; OpenCursor opens TableName through
  // it. NoRemoteOpen matters only to remote cursors.
  TDataCursor(TDataDirectory* ADirectory, bool NoRemoteOpen);
  // Closes (discarding a temporary table's changes) and leaves the database.
  ~TDataCursor() override;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // --- The pieces ------------------------------------------------------------
  TCursorIdentity& Identity() { return IdentityPart; }
  const TCursorIdentity& Identity() const { return IdentityPart; }
  // The flags callers set before OpenCursor (see TCursorFlags).
  TCursorFlags& Flags() { return IdentityPart.Flags(); }
  TUpdateStamps& Stamps() { return StampsPart; }
  const TCursorCallbacks& Callbacks() const { return CallbacksPart; }
  TIndexTree& Tree() { return TreePart; }
  const TIndexTree& Tree() const { return TreePart; }
  TCursorRecords& Records() { return RecordsPart; }
  TCursorNavigation& Navigation() { return NavigationPart; }
  TCursorIndexes& Indexes() { return IndexesPart; }
  TCursorLocks& Locks() { return LocksPart; }
  TRecordEditing& Editing() { return EditingPart; }

  // --- Identity, names and session -----------------------------------------
  TDataDirectory* GetDirectory() const { return IdentityPart.GetDirectory(); }
  TDataTable* GetTable() const { return IdentityPart.GetTable(); }
  bool GetIsOpen() const { return IdentityPart.GetIsOpen(); }
  const std::string& GetTableName() const { return IdentityPart.GetTableName(); }
  // 10031 while the cursor is open (CheckNotOpen).
  void SetTableName(const std::string& Name) {
    CheckNotOpen();
    IdentityPart.SetTableName(Name);
  }
  void SetErrorTableName(const std::string& Name) { IdentityPart.SetErrorTableName(Name); }
  std::string GetProperTableName() const { return IdentityPart.GetProperTableName(); }
  std::string GetProperDataDirectoryName() const {
    return IdentityPart.GetProperDataDirectoryName();
  }
  TDataSession* GetDataSession() const { return IdentityPart.GetDataSession(); }
  bool GetIsRemote() const { return IdentityPart.GetIsRemote(); }
  bool GetIsEncrypted() const { return IdentityPart.GetIsEncrypted(); }
  bool GetConnected() const { return IdentityPart.GetConnected(); }
  int GetProgressPercent() const { return IdentityPart.GetProgressPercent(); }
  bool GetInTransaction() const { return IdentityPart.GetInTransaction(); }
  double GetRemoteEngineVersion() const { return IdentityPart.GetRemoteEngineVersion(); }
  std::int32_t GetRemoteEngineBuildNumber() const {
    return IdentityPart.GetRemoteEngineBuildNumber();
  }

  // --- Open and close --------------------------------------------------------
  // Opens TableName through the database; a failure leaves the cursor closed.
  void OpenCursor(bool AlreadyReplied = false);
  // Discard drops an exclusive temporary table's changes at its last close.
  void CloseCursor(bool Discard);
  void FreeFieldDefinitions() { RecordsPart.FreeFieldDefinitions(); }

  // --- Change detection against the table's update stamps -------------------
  void SynchLastUpdateStamps();
  // False for an exclusive cursor or read-only files; else whether a stamp
  // of the table differs from the one seen.
  bool PerformChangeDetection();
  void CheckForCursorChanges();
  void CheckForChangeDetection();
  void ForceRefresh();
  void Refresh();

  // --- Callbacks -------------------------------------------------------------
  void SetSteppedProgressCallback(std::intptr_t UserData, pSteppedProgressCallback Function) {
    CallbacksPart.SetSteppedProgressCallback(UserData, Function);
  }
  void SetLogCallback(std::intptr_t UserData, pLogCallback Function) {
    CallbacksPart.SetLogCallback(UserData, Function);
  }
  void SetProgressCallback(std::intptr_t UserData, pCursorProgressCallback Function) {
    CallbacksPart.SetProgressCallback(UserData, Function);
  }
  void SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function) {
    CallbacksPart.SetDataLostCallback(UserData, Function);
  }
  void DoSteppedProgress(const std::string& Text, std::uint16_t Percent) {
    CallbacksPart.DoSteppedProgress(Text, Percent);
  }
  void DoLog(const std::string& Text) { CallbacksPart.DoLog(Text); }
  void DoProgress(std::uint16_t Percent) { CallbacksPart.DoProgress(Percent); }
  void DoDataLost(std::uint8_t Cause, const std::string& Context, bool& Continue,
                  bool& StopAsking) {
    CallbacksPart.DoDataLost(Cause, Context, Continue, StopAsking);
  }
  void CheckCallbacks(std::intptr_t UserData) override { CallbacksPart.CheckCallbacks(UserData); }

  // --- Current index and position --------------------------------------------
  void SetIndexPos(std::uint8_t Position) { IndexesPart.SetIndexPos(Position); }
  void SetIndexName(const std::string& Name) { IndexesPart.SetIndexName(Name); }
  void InternalSetIndexPos(std::uint8_t Position) { TreePart.InternalSetIndexPos(Position); }
  void InternalUpdateKeyInformation() { TreePart.InternalUpdateKeyInformation(); }
  std::uint8_t GetIndexPos() const { return TreePart.GetIndexPos(); }
  bool GetAutoPrimaryIndex() const { return IndexesPart.GetAutoPrimaryIndex(); }
  std::uint8_t GetIndexCount() const { return IndexesPart.GetIndexCount(); }
  void SetIndexCount(std::uint8_t Value) { IndexesPart.SetIndexCount(Value); }
  void AddAutoPrimaryIndex() { IndexesPart.AddAutoPrimaryIndex(); }
  void RebuildMissingIndex() { IndexesPart.RebuildMissingIndex(); }
  bool GetIsPhysicalNavigation() const { return TreePart.GetIsPhysicalNavigation(); }
  bool IsUniqueIndex(std::uint8_t Slot) { return TreePart.IsUniqueIndex(Slot); }
  std::uint16_t GetKeyLength() const { return TreePart.GetKeyLength(); }
  std::int32_t GetRecordCount() { return NavigationPart.GetRecordCount(); }
  std::int32_t GetRecordNumber() { return NavigationPart.GetRecordNumber(); }
  std::int32_t GetPhysicalRecordNumber() { return NavigationPart.GetPhysicalRecordNumber(); }
  std::int32_t GetTotalRecordCount() { return NavigationPart.GetTotalRecordCount(); }
  void SetTotalRecordCount(std::int32_t Value) { NavigationPart.SetTotalRecordCount(Value); }
  void IncTotalRecordCount() { NavigationPart.IncTotalRecordCount(); }
  void DecTotalRecordCount() { NavigationPart.DecTotalRecordCount(); }
  const std::uint8_t* GetCurrentRecordBuffer() const {
    return NavigationPart.GetCurrentRecordBuffer();
  }
  bool GetAtBOF() const { return TreePart.GetAtBOF(); }
  bool GetAtEOF() const { return TreePart.GetAtEOF(); }
  std::int32_t GetLogicalPosition() const { return TreePart.GetLogicalPosition(); }
  std::int32_t GetPhysicalPosition() const { return TreePart.GetPhysicalPosition(); }
  char* GetKey() { return TreePart.GetKey(); }
  std::int32_t GetCurrentRecordNumber() { return TreePart.GetCurrentRecordNumber(); }
  int CompareKeys(const char* A, const char* B, std::uint16_t Length) {
    return TreePart.CompareKeys(A, B, Length);
  }
  static int CompareNumbers(std::int32_t A, std::int32_t B) {
    return TIndexTree::CompareNumbers(A, B);
  }
  std::int32_t GetRootPageNumber() { return TreePart.GetRootPageNumber(); }

  // --- Positioning -----------------------------------------------------------
  bool FindIndexKey(const char* Key, bool Nearest, bool KeepCracks) {
    return TreePart.FindIndexKey(Key, Nearest, KeepCracks);
  }
  bool FindExactIndexKey(const char* Key) { return TreePart.FindExactIndexKey(Key); }
  bool FindFilterKey(const char* Key, bool& Changed) {
    return TreePart.FindFilterKey(Key, Changed);
  }
  void GotoFirstIndexPosition() { TreePart.GotoFirstIndexPosition(); }
  void GotoLastIndexPosition() { TreePart.GotoLastIndexPosition(); }
  void GotoRecordNumber(std::int32_t N) { TreePart.GotoRecordNumber(N); }
  void GotoPhysicalRecordNumber(std::int32_t N) { TreePart.GotoPhysicalRecordNumber(N); }
  void SkipIndexKeys(std::int32_t N) { TreePart.SkipIndexKeys(N); }
  void ResetIndexPosition() { TreePart.ResetIndexPosition(); }
  void VerifyPhysicalRecordPosition() { TreePart.VerifyPhysicalRecordPosition(); }

  // --- Moves and record reads (see TCursorNavigation) -----------------------
  void SetToBegin() { NavigationPart.SetToBegin(); }
  void SetToEnd() { NavigationPart.SetToEnd(); }
  bool SetToRecordNumber(std::int32_t N) { return NavigationPart.SetToRecordNumber(N); }
  std::uint16_t GetNextRecord(std::uint8_t* Buffer) { return NavigationPart.GetNextRecord(Buffer); }
  std::uint16_t GetPriorRecord(std::uint8_t* Buffer) {
    return NavigationPart.GetPriorRecord(Buffer);
  }
  std::uint16_t GetCurrentRecord(std::uint8_t* Buffer) {
    return NavigationPart.GetCurrentRecord(Buffer);
  }
  void SetToDataCursor(TDataCursor& Other) { NavigationPart.SetToDataCursor(Other); }
  bool SetToBookmark(const char* Bookmark, bool KeepCracks, bool NoChangeDetection) {
    return NavigationPart.SetToBookmark(Bookmark, KeepCracks, NoChangeDetection);
  }
  void VerifyBookmarkPosition(const char* Bookmark, bool ClientBOF, bool ClientEOF) {
    NavigationPart.VerifyBookmarkPosition(Bookmark, ClientBOF, ClientEOF);
  }
  void CheckError(std::uint16_t Code, const std::string& Text) const {
    NavigationPart.CheckError(Code, Text);
  }
  void RefreshCurrentRecord(TReadDirection Direction) {
    NavigationPart.RefreshCurrentRecord(Direction);
  }
  void SetCurrentRecord(std::int32_t N) { NavigationPart.SetCurrentRecord(N); }
  void VerifyCurrentRecord(TReadDirection Direction) {
    NavigationPart.VerifyCurrentRecord(Direction);
  }
  void VerifyRecordPosition() { NavigationPart.VerifyRecordPosition(); }
  void RepositionCurrentRecord() { NavigationPart.RepositionCurrentRecord(); }
  void RefreshRangeAndFilters() { NavigationPart.RefreshRangeAndFilters(); }
  void RefreshRangeAndFilterUpdate(std::int32_t N, const std::uint8_t* NewRecord,
                                   const std::uint8_t* OldRecord) {
    NavigationPart.RefreshRangeAndFilterUpdate(N, NewRecord, OldRecord);
  }
  void RefreshRangeAndFilterDelete(std::int32_t N, const std::uint8_t* Record) {
    NavigationPart.RefreshRangeAndFilterDelete(N, Record);
  }
  void GetKeyValues(const std::uint8_t* Record, char* Key) const {
    NavigationPart.GetKeyValues(Record, Key);
  }
  std::int32_t GetNumReadAheadRecords(std::int32_t Count, TReadDirection Direction) {
    return NavigationPart.GetNumReadAheadRecords(Count, Direction);
  }
  std::int32_t CountSequentialPhysicalRecords(std::int32_t Count, TReadDirection Direction) {
    return NavigationPart.CountSequentialPhysicalRecords(Count, Direction);
  }

  // --- Locks, buffers and sizes (see TCursorLocks) ---------------------------
  void ReadLockTable() { LocksPart.ReadLockTable(); }
  bool InternalReadLockTable() { return LocksPart.InternalReadLockTable(); }
  void ReadUnlockTable() { LocksPart.ReadUnlockTable(); }
  void WriteLockTable() { LocksPart.WriteLockTable(); }
  void WriteUnlockTable() { LocksPart.WriteUnlockTable(); }
  void LockRecord(std::int32_t N) { LocksPart.LockRecord(N); }
  void UnlockRecord(std::int32_t N, bool LocalOnly) { LocksPart.UnlockRecord(N, LocalOnly); }
  bool RecordIsLocked() const { return LocksPart.RecordIsLocked(); }
  void LockTable() { LocksPart.LockTable(); }
  void UnlockTable() { LocksPart.UnlockTable(); }
  bool TableIsLocked() const { return LocksPart.TableIsLocked(); }
  bool LockSemaphore(std::int32_t N) { return LocksPart.LockSemaphore(N); }
  bool UnlockSemaphore(std::int32_t N) { return LocksPart.UnlockSemaphore(N); }
  void FlushBuffers(bool Force, bool Trim, bool DataChanged, bool IndexChanged, bool BlobChanged) {
    LocksPart.FlushBuffers(Force, Trim, DataChanged, IndexChanged, BlobChanged);
  }
  void FlushOSBuffers() { LocksPart.FlushOSBuffers(); }
  void FreeBuffers(bool Adjust, bool RereadHeaders, bool RereadIndexDefinitions) {
    LocksPart.FreeBuffers(Adjust, RereadHeaders, RereadIndexDefinitions);
  }
  std::int64_t GetTableSize() const { return LocksPart.GetTableSize(); }
  std::int32_t GetPhysicalRecordsUsed() const { return LocksPart.GetPhysicalRecordsUsed(); }
  std::int32_t GetPhysicalPagesUsed() const { return LocksPart.GetPhysicalPagesUsed(); }
  std::int32_t GetPhysicalBlocksUsed() const { return LocksPart.GetPhysicalBlocksUsed(); }

  // --- Records the component layer attaches; freed when the cursor closes.
  void SetTriggerRecord(std::unique_ptr<TAttachedRecord> Record) {
    TriggerRecord = std::move(Record);
  }
  TAttachedRecord* GetTriggerRecord() const { return TriggerRecord.get(); }
  void SetDatasetRecord(std::unique_ptr<TAttachedRecord> Record) {
    DatasetRecord = std::move(Record);
  }
  TAttachedRecord* GetDatasetRecord() const { return DatasetRecord.get(); }

  // --- Keys of the current index ---------------------------------------------
  bool SearchIndexKeys(const char* Key) { return TreePart.SearchIndexKeys(Key); }
  bool VerifyIndexKey(const char* Key, std::int32_t Record) {
    return TreePart.VerifyIndexKey(Key, Record);
  }
  bool VerifyNextIndexPage(std::int32_t PageNumber, const char* Key, std::int32_t Count) {
    return TreePart.VerifyNextIndexPage(PageNumber, Key, Count);
  }
  bool CheckForKeyViolation(const char* Key) { return TreePart.CheckForKeyViolation(Key); }
  [[noreturn]] void RaiseKeyViolationError() { TreePart.RaiseKeyViolationError(); }
  void AddIndexKey(const char* Key, std::int32_t Record) { TreePart.AddIndexKey(Key, Record); }
  void UpdateIndexKey(const char* OldKey, const char* NewKey, std::int32_t Record) {
    TreePart.UpdateIndexKey(OldKey, NewKey, Record);
  }
  void RemoveIndexKey(const char* Key) { TreePart.RemoveIndexKey(Key); }

  // --- Records, fields and bookmarks -----------------------------------------
  // Record and block storage, header items and table properties are reached
  // through Records(); the field and bookmark verbs pass to it from here.
  std::uint16_t GetFieldCount() const { return RecordsPart.GetFieldCount(); }
  std::uint16_t GetRecordSize() const { return RecordsPart.GetRecordSize(); }
  void GetField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value, bool& IsNull) {
    RecordsPart.GetField(FieldNo, Buffer, Value, IsNull);
  }
  void GetPhysicalField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value,
                        bool& IsNull) {
    RecordsPart.GetPhysicalField(FieldNo, Buffer, Value, IsNull);
  }
  void PutField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                bool AllowCalculated, bool BlobEmpty) {
    RecordsPart.PutField(FieldNo, Buffer, Value, AllowCalculated, BlobEmpty);
  }
  void PutPhysicalField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                        bool BlobEmpty) {
    RecordsPart.PutPhysicalField(FieldNo, Buffer, Value, BlobEmpty);
  }
  TFieldDefinition* GetFieldDefinition(std::uint16_t N) {
    return RecordsPart.GetFieldDefinition(N);
  }
  TFieldDefinition* GetPhysicalFieldDefinition(std::uint16_t N) {
    return RecordsPart.GetPhysicalFieldDefinition(N);
  }
  TFieldDefinition* GetFieldDefinitionByPos(std::uint16_t N) {
    return RecordsPart.GetFieldDefinitionByPos(N);
  }
  TFieldDefinition* GetPhysicalFieldDefinitionByPos(std::uint16_t N) {
    return RecordsPart.GetPhysicalFieldDefinitionByPos(N);
  }
  TFieldDefinition* GetFieldDefinitionByName(const std::string& Name) {
    return RecordsPart.GetFieldDefinitionByName(Name);
  }
  bool FieldExists(const std::string& Name) { return RecordsPart.FieldExists(Name); }
  std::uint16_t GetBookmarkSize() const { return RecordsPart.GetBookmarkSize(); }
  void GetBookmark(char* Bookmark) { RecordsPart.GetBookmark(Bookmark); }
  void ClearBookmark(char* Bookmark) const { RecordsPart.ClearBookmark(Bookmark); }
  int CompareBookmarks(const char* A, const char* B) { return RecordsPart.CompareBookmarks(A, B); }

  // --- Table structure rules ---------------------------------------------------
  // The rules of engine/cursor/structure over this cursor: errors carry its
  // proper database and table names. Fields is FieldCount definitions, field
  // 1 first; the checks normalise them in place.
  void VerifyStructureInformation(std::int32_t LocaleID, bool Encrypted,
                                  const std::string& Password, std::int32_t IndexPageSize,
                                  std::int32_t BlobBlockSize, std::int32_t LastAutoIncID,
                                  std::uint16_t FieldCount, TFieldDefinition* const* Fields,
                                  std::uint8_t IndexCount, TIndexSlots Indexes,
                                  TCalculatedFields Calculated);
  void VerifyFieldInformation(TFieldOffsets Offsets, std::uint16_t FieldCount,
                              TFieldDefinition* const* Fields, TCalculatedFields Calculated);
  void VerifyIndexInformation(std::int32_t IndexPageSize, std::uint16_t FieldCount,
                              TFieldDefinition* const* Fields, std::uint8_t IndexCount,
                              TIndexSlots Indexes);
  std::int32_t GetMaxPageSize(std::uint16_t FieldCount, TFieldDefinition* const* Fields,
                              std::uint8_t IndexCount, TIndexSlots Indexes);
  static bool FieldDefinitionHasChanged(const TFieldDefinition& Old, const TFieldDefinition& New);
  // Old is an index of the open table: its numbers are positions of the
  // table's fields.
  bool IndexDefinitionHasChanged(const TIndexDefinition& Old, const TIndexDefinition& New,
                                 std::uint16_t NewFieldCount,
                                 const TFieldDefinition* const* NewFields);
  // Key numbers that are FieldNo values of the table's fields become their
  // positions.
  void ResetIndexFieldNumbers(TIndexDefinition& Definition);
  // After a rebuild: every index of the open table and then every field's
  // FieldNo renumbered by position, written through this cursor.
  void ResetFieldNumbers();
  // Installs copies of the checked Fields as the cursor's field list, with
  // the calculated fields placed after the current record size. Nothing
  // changes when the check raises.
  void SetFieldMapping(std::uint16_t FieldCount, TFieldDefinition* const* Fields);
  // Places the calculated fields of the cursor's own list and records every
  // field's origin (this table, this database).
  void SetDefaultFieldMapping();
  void CheckExclusive() const;
  void CheckNotReadOnly() const;
  void CheckNotOpen() const;
  void CheckTransaction();

  // --- Record preparation ------------------------------------------------------
  void ClearRecord(std::uint8_t* Buffer) const { RecordsPart.ClearRecord(Buffer); }
  void InitRecord(std::uint8_t* Buffer) { EditingPart.InitRecord(Buffer); }
  void CheckRecordValidity(const std::uint8_t* Buffer) { EditingPart.CheckRecordValidity(Buffer); }
  // CheckField under the table's locale.
  bool CheckField(const std::string& Limit, TFieldExpressionType Kind, const void* Value,
                  std::uint8_t DataType) {
    return vorlex::CheckField(Limit, Kind, Value, DataType, RecordsPart.GetLocaleID());
  }
  void SetAutoIncFields(std::uint8_t* Buffer, TNumberingStage Stage) {
    EditingPart.SetAutoIncFields(Buffer, Stage);
  }
  void SetRecordID(std::uint8_t* Buffer, TNumberingStage Stage) {
    EditingPart.SetRecordID(Buffer, Stage);
  }
  void CalcRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest) {
    EditingPart.CalcRecordHash(Buffer, Digest);
  }

  // --- Index management (see TIndexManagement) -------------------------------
  TIndexManagement& IndexManagement() { return IndexManagementPart; }
  void AddPrimaryIndex(TIndexDefinition& Definition, const TAddIndexOptions& Options) {
    IndexManagementPart.AddPrimaryIndex(Definition, Options);
  }
  void AddSecondaryIndex(TIndexDefinition& Definition, const TAddIndexOptions& Options) {
    IndexManagementPart.AddSecondaryIndex(Definition, Options);
  }
  void DeleteIndex(const std::string& Name) { IndexManagementPart.DeleteIndex(Name); }
  void DeleteIndexByPos(std::uint8_t Position, const TDeleteIndexOptions& Options) {
    IndexManagementPart.DeleteIndexByPos(Position, Options);
  }
  void DeleteAllIndexes() { IndexManagementPart.DeleteAllIndexes(); }
  void DeleteNextIndexPage(std::int32_t Page) { IndexManagementPart.DeleteNextIndexPage(Page); }
  void GetIndexFreeSpaceStats(std::uint8_t Position, std::int32_t& BranchPages,
                              std::int32_t& LeafFreeBytes, std::int32_t& LeafPages,
                              std::int32_t& BranchFreeBytes) {
    const TIndexFreeSpaceStats Stats = IndexManagementPart.GetIndexFreeSpaceStats(Position);
    BranchPages = Stats.BranchPages;
    LeafFreeBytes = Stats.LeafFreeBytes;
    LeafPages = Stats.LeafPages;
    BranchFreeBytes = Stats.BranchFreeBytes;
  }
  void GetIndexSpaceStats(std::uint8_t Position, std::int32_t& BranchPages, std::int32_t& LeafKeys,
                          std::int32_t& LeafBytes, std::int32_t& LeafPages,
                          std::int32_t& BranchBytes) {
    const TIndexSpaceStats Stats = IndexManagementPart.GetIndexSpaceStats(Position);
    BranchPages = Stats.BranchPages;
    LeafKeys = Stats.LeafKeys;
    LeafBytes = Stats.LeafBytes;
    LeafPages = Stats.LeafPages;
    BranchBytes = Stats.BranchBytes;
  }
  void RemoveDuplicateRecord(TRecord* Record, std::uint8_t IndexPos) {
    IndexManagementPart.RemoveDuplicateRecord(Record, IndexPos);
  }

 private:
  TTableErrorNames ErrorNames() const;

  // Declared in this order: each piece is made after those it reaches.
  TCursorIdentity IdentityPart;
  TUpdateStamps StampsPart;
  TCursorCallbacks CallbacksPart;
  TIndexTree TreePart;
  TCursorRecords RecordsPart;
  TCursorNavigation NavigationPart;
  TCursorIndexes IndexesPart;
  TCursorLocks LocksPart;
  TRecordEditing EditingPart;
  std::unique_ptr<TAttachedRecord> TriggerRecord;
  std::unique_ptr<TAttachedRecord> DatasetRecord;
  TIndexManagement IndexManagementPart;
};

}  // namespace vorlex
