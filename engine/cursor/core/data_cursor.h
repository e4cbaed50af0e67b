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
// The whole-table operations are not the cursor's: each is a class built on
// the cursor it works on, in a folder above this one (maintenance, repair,
// copy, alter, upgrade, streams, textio, cachedupdates, indexbuild). The
// cursor keeps only the state of its cache of updates, which its close
// frees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/core/attached_record.h"
#include "engine/cursor/core/cached_update_state.h"
#include "engine/cursor/core/record_blocks.h"
#include "engine/cursor/editing/record_editing.h"
#include "engine/cursor/filterkeys/filter_keys.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/find/cursor_find.h"
#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/cursor/lifecycle/cursor_callbacks.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/cursor_upkeep.h"
#include "engine/cursor/lifecycle/update_stamps.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/cursor/posting/record_posting.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/structure_errors.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/foundation/objects/safe_object.h"
#include "engine/storage/database/database_member.h"

namespace vorlex {

class TDataDirectory;
class TDataSession;
class TDataTable;

class TDataCursor : public TSafeObject, public TDatabaseMember, public TFilterOwner {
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
  // A remote cursor's view of the server cursor (position, saved reply).
  TRemoteCursorState& RemoteState() { return IdentityPart.RemoteState(); }
  TUpdateStamps& Stamps() { return StampsPart; }
  const TCursorCallbacks& Callbacks() const { return CallbacksPart; }
  TIndexTree& Tree() { return TreePart; }
  const TIndexTree& Tree() const { return TreePart; }
  TCursorRecords& Records() { return RecordsPart; }
  TCursorNavigation& Navigation() { return NavigationPart; }
  TCursorIndexes& Indexes() { return IndexesPart; }
  TCursorLocks& Locks() { return LocksPart; }
  TRecordEditing& Editing() { return EditingPart; }
  TCachedUpdateState& CacheState() { return CacheStatePart; }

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
  // The stamp questions are in line: a walk asks them on every step and a
  // post on every record.
  void SynchLastUpdateStamps() { StampsPart.Synch(*IdentityPart.GetTable()); }
  // False for an exclusive cursor or read-only files; else whether a stamp
  // of the table differs from the one seen.
  bool PerformChangeDetection() {
    const TCursorFlags& Flag = IdentityPart.Flags();
    return !Flag.Exclusive && !Flag.FilesReadOnly && StampsPart.Differ(*IdentityPart.GetTable());
  }
  // Takes changed stamps over and refreshes (ForceRefresh); nothing while
  // change detection is off.
  void CheckForCursorChanges() {
    if (!IdentityPart.Flags().ChangeDetectionOff && PerformChangeDetection()) ForceRefresh();
  }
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
  void CheckCallbacks(std::intptr_t UserData) override {
    CallbacksPart.CheckCallbacks(UserData);
    FiltersPart.CheckCallbacks(UserData);
  }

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
  std::int32_t GetLogicalPosition() { return TreePart.GetLogicalPosition(); }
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
  void SetToDataCursor(TDataCursor& Other) {
    NavigationPart.SetToDataCursor(Other, Other.NavigationPart);
  }
  bool SetToBookmark(const char* Bookmark, const TBookmarkMoveOptions& Options) {
    return NavigationPart.SetToBookmark(Bookmark, Options);
  }
  void VerifyBookmarkPosition(const char* Bookmark, const TClientCracks& Client) {
    NavigationPart.VerifyBookmarkPosition(Bookmark, Client);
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
  std::int32_t GetNumReadAheadRecords(std::int32_t Count, TReadDirection Direction,
                                      std::int32_t Span = 0) {
    return NavigationPart.GetNumReadAheadRecords(Count, Direction, Span);
  }
  bool KeepsReadAheadRecord(std::int32_t Number, TReadDirection Direction) const {
    return NavigationPart.KeepsReadAheadRecord(Number, Direction);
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
  void UnlockRecord(std::int32_t N, TUnlockReach Reach = TUnlockReach::Everywhere) {
    LocksPart.UnlockRecord(N, Reach);
  }
  bool RecordIsLocked() const { return LocksPart.RecordIsLocked(); }
  void LockTable() { LocksPart.LockTable(); }
  void UnlockTable() { LocksPart.UnlockTable(); }
  bool TableIsLocked() const { return LocksPart.TableIsLocked(); }
  bool LockSemaphore(std::int32_t N) { return LocksPart.LockSemaphore(N); }
  bool UnlockSemaphore(std::int32_t N) { return LocksPart.UnlockSemaphore(N); }
  void FlushBuffers(TCursorFlushOptions Options) { LocksPart.FlushBuffers(Options); }
  void FlushOSBuffers() { LocksPart.FlushOSBuffers(); }
  void FreeBuffers(const TFreeBuffersOptions& Options) { LocksPart.FreeBuffers(Options); }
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
  // CheckNotReadOnly, and for a closed table of a local database 11013 when
  // its files may not be replaced or removed (TDataDirectory::TableWritable):
  // what rebuilds, swaps or rewrites a table asks before it makes anything.
  void CheckTableWritable() const;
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

  // --- BLOB access, record copies and calculated fields (see TCursorBlobs) ---
  TCursorBlobs& Blobs() { return BlobsPart; }
  std::int32_t OpenBlob(std::uint16_t FieldNo, std::uint8_t* Record,
                        const TBlobOpenOptions& Options) {
    return BlobsPart.OpenBlob(FieldNo, Record, Options);
  }
  void FreeBlob(std::uint16_t FieldNo, std::uint8_t* Record, TBlobFieldList Fields) {
    BlobsPart.FreeBlob(FieldNo, Record, Fields);
  }
  std::int32_t GetBlob(std::uint16_t FieldNo, const std::uint8_t* Record, std::int32_t Offset,
                       void* Dest, std::int32_t Length, TBlobFieldList Fields) {
    return BlobsPart.GetBlob(FieldNo, Record, Offset, Dest, Length, Fields);
  }
  void PutBlob(std::uint16_t FieldNo, std::uint8_t* Record, std::int32_t Offset, const void* Source,
               std::int32_t Length, TBlobFieldList Fields) {
    BlobsPart.PutBlob(FieldNo, Record, Offset, Source, Length, Fields);
  }
  void TruncateBlob(std::uint16_t FieldNo, std::uint8_t* Record, std::int32_t Length,
                    TBlobFieldList Fields) {
    BlobsPart.TruncateBlob(FieldNo, Record, Length, Fields);
  }
  std::int32_t GetBlobSize(std::uint16_t FieldNo, const std::uint8_t* Record,
                           TBlobFieldList Fields) {
    return BlobsPart.GetBlobSize(FieldNo, Record, Fields);
  }
  bool ValidBlobHandle(std::uint16_t FieldNo, const std::uint8_t* Record, TBlobFieldList Fields) {
    return BlobsPart.ValidBlobHandle(FieldNo, Record, Fields);
  }
  bool ValidBlobBufferHandle(std::uint32_t Handle, int& Index) const {
    return BlobsPart.ValidBlobBufferHandle(Handle, Index);
  }
  void VerifyBlobHandle(std::int32_t& FieldValue, int& Index) const {
    BlobsPart.VerifyBlobHandle(FieldValue, Index);
  }
  void UpdateBlobSignatures(std::uint8_t* Record, TBlobFieldList Fields) {
    BlobsPart.UpdateBlobSignatures(Record, Fields);
  }
  bool FlushBlobBuffers() { return BlobsPart.FlushBlobBuffers(); }
  void UpdateBlobBlocks(std::uint8_t* Record, TBlobFieldList Fields) {
    BlobsPart.UpdateBlobBlocks(Record, Fields);
  }
  void DeleteAllBlobs(std::uint8_t* Record) { BlobsPart.DeleteAllBlobs(Record); }
  void FreeAllBlobs(TBlobsToFree Which, bool LocalOnly = false) {
    BlobsPart.FreeAllBlobs(Which, LocalOnly);
  }
  void CancelAllBlobs(std::uint8_t* Record) { BlobsPart.CancelAllBlobs(Record); }
  void CreateBlobCopies(std::uint8_t* Record) { BlobsPart.CreateBlobCopies(Record); }
  void FreeBlobCopies(std::uint8_t* Record, TBlobFieldList Fields) {
    BlobsPart.FreeBlobCopies(Record, Fields);
  }
  void FreeRecordBlobs(std::uint8_t* Record, TBlobFieldList Fields) {
    BlobsPart.FreeRecordBlobs(Record, Fields);
  }
  void CheckBlobSignatures(const std::uint8_t* Stored, const std::uint8_t* Image) {
    BlobsPart.CheckBlobSignatures(Stored, Image);
  }
  std::uint16_t CloneCurrentRecord(std::uint8_t* Buffer) {
    return BlobsPart.CloneCurrentRecord(Buffer);
  }
  void CalculateExpressionFields(std::uint8_t* Buffer) {
    RecordsPart.CalculateExpressionFields(Buffer);
  }

  // --- Record editing and posting (see TRecordPosting) ---
  TRecordPosting& Posting() { return PostingPart; }
  // Lock: begins an edit (see TRecordPosting::GetCurrentRecord); otherwise
  // the plain read of the current record.
  std::uint16_t GetCurrentRecord(std::uint8_t* Buffer, bool Lock) {
    return Lock ? PostingPart.GetCurrentRecord(Buffer) : NavigationPart.GetCurrentRecord(Buffer);
  }
  void AppendRecord(std::uint8_t* Buffer, const TAppendOptions& Options = {}) {
    PostingPart.AppendRecord(Buffer, Options);
  }
  void ModifyRecord(std::uint8_t* Buffer, const TModifyOptions& Options = {}) {
    PostingPart.ModifyRecord(Buffer, Options);
  }
  void CancelRecord() { PostingPart.CancelRecord(); }
  void DeleteRecord(std::uint8_t* Buffer, const TDeleteOptions& Options = {}) {
    PostingPart.DeleteRecord(Buffer, Options);
  }

  // --- Record blocks (see TRecordBlocks) -------------------------------------
  TRecordBlocks& Blocks() { return BlocksPart; }
  std::uint16_t PopulateRecordBlockForward(std::int32_t First, std::int32_t& Count,
                                           std::uint8_t* Records, char* Bookmarks) {
    return BlocksPart.PopulateRecordBlockForward(First, Count, Records, Bookmarks);
  }
  std::uint16_t PopulateRecordBlockBackward(std::int32_t& Count, std::uint8_t* Records,
                                            char* Bookmarks, bool Compact) {
    return BlocksPart.PopulateRecordBlockBackward(Count, Records, Bookmarks, Compact);
  }
  std::uint16_t ReadFirstRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks) {
    return BlocksPart.ReadFirstRecordBlock(Count, Records, Bookmarks);
  }
  std::uint16_t ReadNextRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks) {
    return BlocksPart.ReadNextRecordBlock(Count, Records, Bookmarks);
  }
  std::uint16_t ReadPriorRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks) {
    return BlocksPart.ReadPriorRecordBlock(Count, Records, Bookmarks);
  }
  std::uint16_t ReadLastRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks) {
    return BlocksPart.ReadLastRecordBlock(Count, Records, Bookmarks);
  }
  std::uint16_t ReadAbsoluteRecordBlock(std::int32_t N, std::int32_t& Count, std::uint8_t* Records,
                                        char* Bookmarks) {
    return BlocksPart.ReadAbsoluteRecordBlock(N, Count, Records, Bookmarks);
  }
  std::uint16_t ReadBookmarkRecordBlock(std::int32_t Offset, const char* Bookmark,
                                        bool ReturnToBookmark, std::int32_t& Count,
                                        std::uint8_t* Records, char* Bookmarks) {
    return BlocksPart.ReadBookmarkRecordBlock(Offset, Bookmark, ReturnToBookmark, Count, Records,
                                              Bookmarks);
  }
  void RefreshRecordBlock(std::int32_t Count, std::uint8_t* Records, char* Bookmarks) {
    BlocksPart.RefreshRecordBlock(Count, Records, Bookmarks);
  }
  void AddRecordBlock(std::int32_t& Count, TBlockFieldValues Values, std::uint8_t* Record,
                      char* Bookmark) {
    BlocksPart.AddRecordBlock(Count, Values, Record, Bookmark);
  }
  void UpdateRecordBlock(std::int32_t& Count, TBlockFieldValues Values, std::uint8_t* Record,
                         char* Bookmark) {
    BlocksPart.UpdateRecordBlock(Count, Values, Record, Bookmark);
  }
  void DeleteRecordBlock(std::int32_t Count, std::int32_t& Deleted, std::uint8_t* Records,
                         char* Bookmarks) {
    BlocksPart.DeleteRecordBlock(Count, Deleted, Records, Bookmarks);
  }

  // --- Filters (see TCursorFilters) -----------------------------------------
  TCursorFilters& Filters() { return FiltersPart; }
  TFilter* AddFilter(const TFilterSource& Source, TFilterOptions Options = {},
                     TFilterTextOptions TextOptions = {}) {
    return FiltersPart.AddFilter(Source, Options, TextOptions);
  }
  void DropFilter(TFilter* Handle) { FiltersPart.DropFilter(Handle); }
  void ActivateFilter(TFilter* Handle) { FiltersPart.ActivateFilter(Handle); }
  void DeactivateFilter(TFilter* Handle) { FiltersPart.DeactivateFilter(Handle); }
  void ResetFilter(TFilter* Handle, void* RecordData, std::uint32_t Context,
                   pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
    FiltersPart.ResetFilter(Handle, RecordData, Context, FieldCallback, LocaleID);
  }
  void ActivateAllFilters() { FiltersPart.ActivateAllFilters(); }
  void DeactivateAllFilters() { FiltersPart.DeactivateAllFilters(); }
  void DropAllFilters() { FiltersPart.DropAllFilters(); }
  bool CheckForActiveFilters() { return FiltersPart.CheckForActiveFilters(); }
  bool HasCallbackFilters() const { return FiltersPart.HasCallbackFilters(); }
  TOptimizeLevel GetFilterOptimizeLevel() const { return FiltersPart.GetFilterOptimizeLevel(); }
  double GetFilterExecutionTime() const { return FiltersPart.GetFilterExecutionTime(); }
  void UpdateFilter(TFilter* Filter) { FiltersPart.UpdateFilter(Filter); }
  void UpdateAllFilters() { FiltersPart.UpdateAllFilters(); }
  void RebuildFilterBitmap() { FiltersPart.RebuildFilterBitmap(); }
  void UpdateRangeBitmap() { FiltersPart.UpdateRangeBitmap(); }
  bool VerifyRecordInSet(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
    return FiltersPart.VerifyRecordInSet(RecordNumber, RecordData);
  }
  void UpdateRecordInBitmap(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
    FiltersPart.UpdateRecordInBitmap(RecordNumber, RecordData);
  }
  void DeleteRecordInBitmap(std::int32_t RecordNumber) {
    FiltersPart.DeleteRecordInBitmap(RecordNumber);
  }
  bool FilterLocate(std::uint16_t FieldCount, const std::uint16_t* FieldNumbers,
                    const std::uint8_t* SearchBuffer, bool CaseInsensitive,
                    std::uint16_t PartialLength, std::uint8_t* Result) {
    return FiltersPart.FilterLocate(FieldCount, FieldNumbers, SearchBuffer, CaseInsensitive,
                                    PartialLength, Result);
  }

  // --- Full-text parameters, keys and text search -------------------------------
  // See TCursorTextSearch: the table's stop words and character sets, the
  // keys of the full-text index (the record functions leave the tree on
  // slot 31; the caller restores its index), and the word predicates.
  TCursorTextSearch& TextIndex() { return TextSearchPart; }
  void GetTextIndexParams() { TextSearchPart.GetTextIndexParams(); }
  const TLocaleStringList& GetTextStopWords() { return TextSearchPart.GetTextStopWords(); }
  void GetTextSpaceChars(TCharSet& Set) { Set = TextSearchPart.GetTextSpaceChars(); }
  void GetTextIncludeChars(TCharSet& Set) { Set = TextSearchPart.GetTextIncludeChars(); }
  void SetTextIndexParams(const TEngineStringList* StopWords, const TCharSet& SpaceChars,
                          const TCharSet& IncludeChars) {
    TextSearchPart.SetTextIndexParams(StopWords, SpaceChars, IncludeChars);
  }
  void ReadTextIndexParams() { TextSearchPart.ReadTextIndexParams(); }
  void WriteTextIndexParams() { TextSearchPart.WriteTextIndexParams(); }
  void CreateWordsList(const std::string& FieldName, std::string_view Text, TLocaleStringList& List,
                       bool Wildcard) {
    TextSearchPart.CreateWordsList(FieldName, Text, List, Wildcard);
  }
  bool IsTextIndexed(std::uint16_t FieldNo) { return TextSearchPart.IsTextIndexed(FieldNo); }
  void AddTextIndexes(const std::uint8_t* Record) { TextSearchPart.AddTextIndexes(Record); }
  bool ModifyTextIndexes(const std::uint8_t* NewRecord, const std::uint8_t* OldRecord) {
    return TextSearchPart.ModifyTextIndexes(NewRecord, OldRecord);
  }
  void RemoveTextIndexes(const std::uint8_t* Record) { TextSearchPart.RemoveTextIndexes(Record); }
  void CreateTextIndexes(const std::uint8_t* Record) { TextSearchPart.CreateTextIndexes(Record); }
  bool VerifyTextIndexes(const std::uint8_t* Record) {
    return TextSearchPart.VerifyTextIndexes(Record);
  }
  // The evaluator's TEXTSEARCH and TEXTOCCURS over a column's text (each
  // text ends at its length or its first NUL).
  bool TextSearch(std::uint16_t FieldNo, const std::string& FieldName, const char* SearchText,
                  std::int32_t SearchLength, const char* FieldText, std::int32_t FieldLength) {
    return TextSearchPart.TextSearch(FieldNo, FieldName, TextBytes(SearchText, SearchLength),
                                     TextBytes(FieldText, FieldLength));
  }
  std::int32_t TextOccurs(std::uint16_t FieldNo, const std::string& FieldName,
                          const char* SearchText, std::int32_t SearchLength, const char* FieldText,
                          std::int32_t FieldLength) {
    return TextSearchPart.TextOccurs(FieldNo, FieldName, TextBytes(SearchText, SearchLength),
                                     TextBytes(FieldText, FieldLength));
  }

  // --- Find, locate and ranges (see TCursorFind, TCursorRanges) --------------
  TCursorFind& Finder() { return FindPart; }
  TCursorRanges& Ranges() { return RangesPart; }
  bool Find(TSearchData Data, const void* Source, std::int32_t FieldCount, TFindMode Mode,
            std::uint16_t PartialLength, std::uint8_t* Result) {
    return FindPart.Find(Data, Source, FieldCount, Mode, PartialLength, Result);
  }
  bool ExactFind(const std::uint8_t* Record, std::uint8_t* Result) {
    return FindPart.ExactFind(Record, Result);
  }
  bool CompareFind(const std::uint8_t* Record, std::int32_t FieldCount) {
    return FindPart.CompareFind(Record, FieldCount);
  }
  bool CompareCurrentRecordToKey(const char* Key, std::uint16_t Length) {
    return FindPart.CompareCurrentRecordToKey(Key, Length);
  }
  bool Locate(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
              const std::uint8_t* Search, TCaseMatch Case, std::uint16_t PartialLength,
              std::uint8_t* Result) {
    return FindPart.Locate(FieldCount, FieldNumbers, Search, Case, PartialLength, Result);
  }
  bool IndexLocate(std::uint8_t Slot, const std::uint8_t* Search, std::int32_t FieldCount,
                   TFindMode Mode, std::uint16_t PartialLength, std::uint8_t* Result) {
    return FindPart.IndexLocate(Slot, Search, FieldCount, Mode, PartialLength, Result);
  }
  bool IndexAvailableForFields(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
                               TCaseMatch Case, TIndexMatch Match, std::uint8_t& Slot) {
    return FindPart.IndexAvailableForFields(FieldCount, FieldNumbers, Case, Match, Slot);
  }
  bool CompareIndexDefinitions(const TIndexDefinition& Wanted, const TIndexDefinition& Existing,
                               TIndexMatch Match) {
    return FindPart.CompareIndexDefinitions(Wanted, Existing, Match);
  }
  void SetLowBytes(char* Key, std::uint16_t From) const {
    FindPart.KeyFills().SetLowBytes(Key, From);
  }
  void SetHighBytes(char* Key, std::uint16_t From) const {
    FindPart.KeyFills().SetHighBytes(Key, From);
  }
  std::uint8_t GetIndexFieldDataType(std::uint16_t Position) const {
    return FindPart.KeyFills().GetIndexFieldDataType(Position);
  }
  bool GetIndexFieldDescending(std::uint16_t Position) const {
    return FindPart.KeyFills().GetIndexFieldDescending(Position);
  }
  void SetRange(TSearchData Data, const void* Start, std::int32_t StartFieldCount, const void* End,
                std::int32_t EndFieldCount) {
    RangesPart.SetRange(Data, Start, StartFieldCount, End, EndFieldCount);
  }
  void ResetRange() { RangesPart.ResetRange(); }
  void CancelRange() { RangesPart.CancelRange(); }
  void SetBeginIndexRange(const char* Key) { RangesPart.SetBeginIndexRange(Key); }
  void SetEndIndexRange(const char* Key) { RangesPart.SetEndIndexRange(Key); }
  void ActivateRange() { RangesPart.ActivateRange(); }
  void UpdateRange() { RangesPart.UpdateRange(); }

  // --- Filter optimiser (see TFilterOptimizer) ---
  TFilterOptimizer& Optimizer() { return OptimizerPart; }
  TOptimizeLevel GetExpressionOptimizeLevel(TExpToken* Node, bool EstimateCosts) {
    return OptimizerPart.GetExpressionOptimizeLevel(Node, EstimateCosts);
  }
  bool RewriteExpression(TExpToken* Node, bool EstimateCosts) {
    return OptimizerPart.RewriteExpression(Node, EstimateCosts);
  }
  bool ChangeToIndexForFields(std::uint16_t FieldNumber, bool CaseInsensitive,
                              bool AnyCase = false) {
    return OptimizerPart.ChangeToIndexForFields(FieldNumber, CaseInsensitive, AnyCase);
  }
  std::int32_t GetOptimizationCount(TExpOperator Operator, const TExpToken& Column,
                                    std::int32_t PartialLength, const TExpToken* Constant) {
    return OptimizerPart.GetOptimizationCount(Operator, Column, PartialLength, Constant);
  }
  std::int32_t CountIndexedRecords(const char* Low, const char* High) {
    return OptimizerPart.CountIndexedRecords(Low, High);
  }

  // --- Filter keys (see TFilterKeys) ---
  // The sorted keys of a selective filter's records that positioning on the
  // index searches instead of walking it.
  TFilterKeys& FilterKeys() { return FilterKeysPart; }
  void RebuildFilterKeys() { FilterKeysPart.RebuildFilterKeys(); }
  void FreeFilterKeys() { FilterKeysPart.FreeFilterKeys(); }
  bool SearchFilterKeys(const char* Key, std::int32_t& Index) const {
    return FilterKeysPart.SearchFilterKeys(Key, Index);
  }
  void UpdateRecordFilterKey(std::int32_t RecordNumber, const std::uint8_t* NewRecordData,
                             const std::uint8_t* OldRecordData) {
    FilterKeysPart.UpdateRecordFilterKey(RecordNumber, NewRecordData, OldRecordData);
  }
  void DeleteRecordFilterKey(const std::uint8_t* RecordData) {
    FilterKeysPart.DeleteRecordFilterKey(RecordData);
  }

 private:
  // Makes every piece; the public constructors add what is theirs.
  struct TPartsOnly {};
  TDataCursor(TDataDirectory* ADirectory, TDataTable* ATable, TPartsOnly);

  TTableErrorNames ErrorNames() const;
  // The remote half of OpenCursor, on the table the database registered.
  void OpenRemote(bool AlreadyReplied);
  // The records evaluate calculated fields through the BLOB piece, whose
  // field reader opens memos.
  void InstallFieldCalculator();
  // The pieces below the range, the filters and the filter keys keep the
  // set in step through the upkeep; its steps call the pieces that own them.
  void InstallUpkeep();

  // The face its filters find the cursor by (see TFilterOwner).
  TCursorFilters& OwnedFilters() override { return FiltersPart; }
  std::uint32_t FilterOwnerHandle() const override { return Handle(); }
  void UseTableServices() override;

  // Declared in this order: each piece is made after those it reaches.
  TCursorIdentity IdentityPart;
  TUpdateStamps StampsPart;
  TCursorCallbacks CallbacksPart;
  TCursorUpkeep UpkeepPart;
  TIndexTree TreePart;
  TCursorRecords RecordsPart;
  TCursorNavigation NavigationPart;
  TCursorIndexes IndexesPart;
  TCursorLocks LocksPart;
  TRecordEditing EditingPart;
  std::unique_ptr<TAttachedRecord> TriggerRecord;
  std::unique_ptr<TAttachedRecord> DatasetRecord;
  TCursorBlobs BlobsPart;
  TCursorTextSearch TextSearchPart;
  TRecordPosting PostingPart;
  TFilterKeys FilterKeysPart;
  TCursorFilters FiltersPart;
  TCursorFind FindPart;
  TCursorRanges RangesPart;
  TFilterOptimizer OptimizerPart;
  TCachedUpdateState CacheStatePart;
  TRecordBlocks BlocksPart;
};

}  // namespace vorlex
