// TDataCursor: the cursor over one open table. This first piece holds the
// state the per-index B-trees need (the current index's key information, the
// level bookkeeping of insert and delete descents, the position as a private
// copy of the current leaf page, the range and the filter bitmap) and the
// B-tree operations themselves: page access, key comparison, the one-page
// search steps, stepping between keys, positioning, and key insertion and
// deletion with splits, merges and the free-page chain; the lifecycle (made
// on a database, opening and closing its table, change detection, callbacks)
// and the record buffers with field access and bookmarks. Navigation verbs,
// editing and filters join this class later; their state is grouped below by
// the piece that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/cursor_callbacks.h"
#include "engine/foundation/objects/safe_object.h"
#include "engine/foundation/types/records_bitmap.h"
#include "engine/storage/blobfile/block_buffer.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/database_member.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

class TDataTable;
class TDataSession;

// Levels a B-tree may have.
inline constexpr int MaxIndexLevels = 64;
// Bytes of a key image buffer (the largest key with its record-ID suffix).
inline constexpr int MaxKeyBufferSize = 4106;
// Longest table name a cursor keeps (after path and extension are stripped).
inline constexpr std::size_t MaxCursorTableNameLength = 60;
// Logical fields a cursor can describe.
inline constexpr int MaxCursorFields = 1024;

// One key field as the key comparison walks it.
struct TKeyFieldInfo {
  std::uint8_t DataType = 0;
  int IndexedSize = 0;  // bytes after the has-value byte
  bool Descending = false;
};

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

  // --- Current index ---------------------------------------------------------
  // Takes the key information of the index at Position (0 ... 31, or 255 for
  // physical order) from the table's definition and resets the position.
  void SetIndexPos(std::uint8_t Position);
  bool GetIsPhysicalNavigation() const { return IndexPos == PhysicalOrderPosition; }
  bool IsUniqueIndex(std::uint8_t Slot);
  std::string GetProperTableName() const;
  std::string GetProperDataDirectoryName() const;

  // --- Page access -------------------------------------------------------------
  std::int32_t GetRootPageNumber();
  void SetRootPageNumber(std::int32_t Value);
  std::int32_t GetDataRootPageNumber();
  void SetDataRootPageNumber(std::int32_t Value);
  std::int32_t GetNextFreePageNumber();
  void SetNextFreePageNumber(std::int32_t Value);
  // False (Page null) when another process changed the table: restart.
  bool GetPage(std::int32_t Number, TPage*& Page);
  bool GetDataPage(std::int32_t Number, TPage*& Page);
  void PutPage(TPage*& Page);
  bool GetRootPage(TPage*& Page, bool& Changed);
  bool GetDataRootPage(TPage*& Page);
  TPage* CreatePage();
  void FreePage(TPage*& Page);

  // Level bookkeeping of insert and delete descents.
  std::int32_t GetIndexKeyCounter() const;
  void SetIndexKeyCounter(std::int32_t Value);
  void ClearIndexKeyCounters();
  std::int32_t GetParentNumber() const;
  void SetParentNumber(std::int32_t Value);
  void ClearParentNumbers();
  void IncCurIndexLevel();
  void DecCurIndexLevel();

  // --- Key comparison ------------------------------------------------------------
  int CompareKeys(const char* A, const char* B, std::uint16_t Length);
  static int CompareNumbers(std::int32_t A, std::int32_t B);

  // --- One-page steps --------------------------------------------------------------
  bool SearchScan(TPage* Page, const char* Key, std::int16_t Length, std::int32_t& Slot);
  bool FindScan(TPage* Page, const char* Key, bool Nearest, std::int32_t& Slot,
                std::int32_t& Position);
  bool FindRangeScan(TPage* Page, const char* Key, bool Nearest, std::int32_t& Slot,
                     std::int32_t& Position, const char* EndKeyImage);
  bool GotoRecordScan(TPage* Page, std::int32_t N, std::int32_t& Slot, std::int32_t& Position);
  void FirstScan(TPage* Page, std::int32_t& Position, std::int32_t& Slot);
  void LastScan(TPage* Page, std::int32_t& Position, std::int32_t& Slot);
  void FirstRangeScan(TPage* Page, std::int32_t& Position, const char* Key, std::int32_t& Slot);
  void LastRangeScan(TPage* Page, std::int32_t& Position, const char* Key, std::int32_t& Slot);
  void BeginScan(TPage* Page, std::int32_t& Slot, const char* Key);
  void EndScan(TPage* Page, std::int32_t& Slot, const char* Key);
  void BeginRangeScan(TPage* Page, std::int32_t& Position, const char* Key, std::int32_t& Slot);
  void EndRangeScan(TPage* Page, std::int32_t& Position, const char* Key, std::int32_t& Slot);

  // --- Steps to neighbouring keys and pages ---------------------------------------------
  bool ScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                   std::int32_t& Slot);
  bool ScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                    std::int32_t& Slot);
  bool RangeScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                        std::int32_t& Slot);
  bool RangeScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                         std::int32_t& Slot);
  bool FilterScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                         std::int32_t& Slot);
  bool FilterScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                          std::int32_t& Slot);
  bool FilterRangeScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                              std::int32_t& Slot);
  bool FilterRangeScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                               std::int32_t& Slot);
  bool GotoRightPage(TPage*& Page, bool& Changed, std::int32_t& Slot);
  bool GotoLeftPage(TPage*& Page, bool& Changed, std::int32_t& Slot);
  bool CheckWithinRangeBounds(TPage*& Page, std::int32_t& Position, bool& Changed,
                              std::int32_t& Slot);

  // --- Positioning -------------------------------------------------------------------------
  bool FindIndexKey(const char* Key, bool Nearest, bool KeepCracks);
  bool FindExactIndexKey(const char* Key);
  // Positions on a key of the filter keys (built by the filter optimiser);
  // Changed tells the caller to rebuild them and try again.
  bool FindFilterKey(const char* Key, bool& Changed);
  void GotoFirstIndexPosition();
  void GotoLastIndexPosition();
  void GotoRecordNumber(std::int32_t N);
  void GotoPhysicalRecordNumber(std::int32_t N);
  void SkipIndexKeys(std::int32_t N);
  void ResetIndexPosition();
  void VerifyPhysicalRecordPosition();
  // The key at the current slot of the page copy.
  char* GetKey();
  // The record number at the current slot of the page copy (0 when reset).
  std::int32_t GetCurrentRecordNumber();

  // --- Tests of the tree ---------------------------------------------------------------------
  bool SearchIndexKeys(const char* Key);
  bool VerifyIndexKey(const char* Key, std::int32_t Record);
  bool VerifyNextIndexPage(std::int32_t PageNumber, const char* Key, std::int32_t Count);

  // --- Bulk ------------------------------------------------------------------------------------
  void FilterSetIndexedBits(TPage*& Page, TRecordsBitmap* Bits, bool& Changed, std::int32_t& Slot,
                            const char* EndKey);
  std::int32_t CountSequentialRecords(TPage* Page, std::int32_t Max, std::int32_t Slot,
                                      bool Forward);

  // --- Key insertion and deletion ----------------------------------------------------------------
  bool CheckForKeyViolation(const char* Key);
  [[noreturn]] void RaiseKeyViolationError();
  void AddIndexKey(const char* Key, std::int32_t Record);
  void UpdateIndexKey(const char* OldKey, const char* NewKey, std::int32_t Record);
  void RemoveIndexKey(const char* Key);
  void InsertScan(TPage* Page, const char* Key, std::int32_t& Slot);
  void DeleteScan(TPage* Page, const char* Key, std::int32_t& Slot);
  void BeginIndexKeyInsert(const char* Key, std::int32_t Record);
  void InsertIndexKey(TPage* Page, const char* Key, std::int32_t Count, std::int32_t Target);
  void SplitPage(TPage* Page, TPage* NewPage);
  void UpdateUpperIndexKeys(TPage* Page, const char* Key);
  void BeginIndexKeyDelete(const char* Key);
  void DeleteIndexKey(TPage* Page);
  void BalanceLeftPage(TPage* Page, TPage* Left);
  void BalanceRightPage(TPage* Page, TPage* Right);
  void MergeLeftPage(TPage* Page, TPage* Left);
  void MergeRightPage(TPage* Page, TPage* Right);
  void GetNextFreePage(TPage*& Page);
  void GetNextFreeDataPage(TPage*& Page);
  void SetNextFreePage(TPage* Page);

  // --- Seams to pieces still to come -------------------------------------------------------------
  // Records visible to the cursor: the filtered count while filters are
  // consulted, else the table's record count.
  std::int32_t GetRecordCount();
  // The key of the current record, for re-finding it after changes. Until
  // record buffers exist this is the key at the current position.
  void VerifyRecordPosition();
  // Recomputes the range bounds and re-runs the filters after another user's
  // changes (cursor_seams.cpp until ranges and filters exist).
  void RefreshRangeAndFilters();
  // Finds the current record again after another user's changes.
  void RepositionCurrentRecord();

  // --- Lifecycle (cursor_lifecycle.cpp) ----------------------------------------
  // Refused (10031) while open; stored without directory and data
  // extension, cut to 60 characters.
  void SetTableName(const std::string& Name);
  // The name errors carry when a temporary table stands in for a user's.
  void SetErrorTableName(const std::string& Name);
  TDataSession* GetDataSession() const;
  bool GetIsRemote() const;
  bool GetIsEncrypted() const;
  bool GetConnected() const;
  int GetProgressPercent() const;
  bool GetInTransaction() const;
  double GetRemoteEngineVersion() const;
  std::int32_t GetRemoteEngineBuildNumber() const;
  // Opens TableName through the database; a failure leaves the cursor closed.
  void OpenCursor(bool AlreadyReplied = false);
  // Discard drops an exclusive temporary table's changes at its last close.
  void CloseCursor(bool Discard);
  void FreeFieldDefinitions();

  // Change detection against the table's update stamps.
  void SynchLastUpdateStamps();
  bool PerformChangeDetection();
  void CheckForCursorChanges();
  void CheckForChangeDetection();
  void ForceRefresh();
  void Refresh();

  void SetSteppedProgressCallback(std::intptr_t UserData, pSteppedProgressCallback Function);
  void SetLogCallback(std::intptr_t UserData, pLogCallback Function);
  void SetProgressCallback(std::intptr_t UserData, pCursorProgressCallback Function);
  void SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function);
  void DoSteppedProgress(const std::string& Text, std::uint16_t Percent);
  void DoLog(const std::string& Text);
  void DoProgress(std::uint16_t Percent);
  void DoDataLost(std::uint8_t Cause, const std::string& Context, bool& Continue, bool& StopAsking);
  void CheckCallbacks(std::intptr_t UserData) override;

  // --- Record buffers (record_buffers.cpp) ------------------------------------------
  static std::uint8_t GetRecordStatus(const std::uint8_t* Buffer);
  static void PutRecordStatus(std::uint8_t Status, std::uint8_t* Buffer);
  static std::int32_t GetRecordNo(const std::uint8_t* Buffer);
  static void PutRecordNo(std::int32_t Number, std::uint8_t* Buffer);
  static std::int32_t GetRecordID(const std::uint8_t* Buffer);
  static void PutRecordID(std::int32_t ID, std::uint8_t* Buffer);
  static void GetRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest);
  static void PutRecordHash(const TMD5Digest& Digest, std::uint8_t* Buffer);
  // Fills RecordSize bytes with 0.
  void ClearRecord(std::uint8_t* Buffer) const;

  // Free-standing record objects of the table's data file.
  TRecord* CreateRecord();
  void FreeRecord(TRecord*& Record);

  // --- Record and block storage (record_storage.cpp) ------------------------------
  // A held record of the data file's cache (give it back with PutRecord);
  // false, with Record null, when the table changed and the caller must start
  // over. Direction: 0 none, 1 forward, 2 backward. KeepNumber writes the
  // record's own number into header bytes 1-4 of a live record.
  bool GetRecord(std::int32_t Number, bool ReadAhead, std::uint8_t Direction, TRecord*& Record,
                 bool KeepNumber);
  void PutRecord(TRecord* Record);
  std::int32_t GetLastRecordID();
  void SetLastRecordID(std::int32_t Value);
  std::int32_t GetNextRecordID();
  void SetLastAutoIncID(std::int32_t Value);
  std::int32_t GetLastBlobSignature();
  void SetLastBlobSignature(std::int32_t Value);
  std::int32_t GetNextBlobSignature();
  // The head of the free-record chain, or the next new slot when it is empty.
  std::int32_t GetNextFreeRecordNumber();
  void SetNextFreeRecordNumber(std::int32_t Value);
  // Takes the record at the chain head (a new slot when the chain is empty).
  void GetNextFreeRecord(TRecord*& Record);
  // Marks Record deleted and puts it at the chain head.
  void SetNextFreeRecord(TRecord* Record);
  std::int32_t GetNextFreeBlockNumber();
  void SetNextFreeBlockNumber(std::int32_t Value);
  void GetNextFreeBlock(TBlock*& Block);
  void SetNextFreeBlock(TBlock* Block);
  // ReadAheadCount becomes BlobReadAhead first.
  bool GetBlock(std::int32_t Number, bool ReadAhead, std::int32_t ReadAheadCount, TBlock*& Block);
  void PutBlock(TBlock* Block);
  // Blocks a BLOB of Length bytes needs.
  std::int32_t GetBlockCount(std::int32_t Length);
  std::int32_t GetNumReadAheadBlocks(std::int32_t N) const;

  // Table properties: from the open table, else from the data file header.
  std::int32_t GetBlobBlockSize();
  std::int32_t GetBlobBlockBufferSize() { return GetBlobBlockSize() - 18; }
  std::int32_t GetIndexPageSize();
  std::int32_t GetIndexPageBufferSize() { return GetIndexPageSize() - 13; }
  std::int32_t GetLocaleID();
  std::uint16_t GetUserMajorVersion();
  std::uint16_t GetUserMinorVersion();
  std::string GetVersionNum();
  std::int32_t GetLastAutoIncID();
  std::string GetDescription();
  double GetLastUpdated();
  bool GetEncrypted();
  std::string GetPassword();
  std::uint16_t GetPhysicalRecordSize();
  std::uint16_t GetPhysicalFieldCount();
  std::uint16_t GetBlobFieldCount();

  // Bookmarks: the physical record number in physical order, else the key
  // image of the current record over KeyLength.
  std::uint16_t GetBookmarkSize() const;
  void GetBookmark(char* Bookmark);
  void ClearBookmark(char* Bookmark) const;
  int CompareBookmarks(const char* A, const char* B);

  // --- Field access (field_access.cpp) -------------------------------------------------
  // Value is null to read only the NULL flag; a BLOB yields its 4-byte handle.
  void GetField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value, bool& IsNull);
  void GetPhysicalField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value,
                        bool& IsNull);
  // Value null writes NULL.
  void PutField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                bool AllowCalculated, bool BlobEmpty);
  void PutPhysicalField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                        bool BlobEmpty);
  void InternalGetField(const TFieldDefinition* Definition, const std::uint8_t* Buffer, void* Value,
                        bool& IsNull) const;
  void InternalPutField(const TFieldDefinition* Definition, std::uint8_t* Buffer, const void* Value,
                        bool AllowCalculated, bool BlobEmpty);
  std::int32_t GetBlobSignature(std::uint16_t FieldNo, const std::uint8_t* Buffer, bool Physical);
  void PutBlobSignature(std::uint16_t FieldNo, std::uint8_t* Buffer, std::int32_t Value,
                        bool Physical);
  // Fills the calculated fields of Buffer (needs the expression evaluator).
  void CalculateExpressionFields(std::uint8_t* Buffer);

  TFieldDefinition* GetFieldDefinition(std::uint16_t N);
  TFieldDefinition* GetPhysicalFieldDefinition(std::uint16_t N);
  TFieldDefinition* GetFieldDefinitionByPos(std::uint16_t N);
  TFieldDefinition* GetPhysicalFieldDefinitionByPos(std::uint16_t N);
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t N);
  TFieldDefinition* GetPhysicalFieldDefinitionByNumber(std::uint16_t N);
  TFieldDefinition* GetFieldDefinitionByName(const std::string& Name);
  TFieldDefinition* GetPhysicalFieldDefinitionByName(const std::string& Name);
  std::int16_t GetPhysicalFieldNumber(const std::string& Name);
  // The table field behind a logical field; null for a calculated one.
  TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const std::string& Name);
  bool FieldExists(const std::string& Name);
  void UpdateFieldDefinitionByPos(std::uint16_t N, const TFieldDefinition& Definition);
  void UpdatePhysicalFieldDefinitionByPos(std::uint16_t N, const TFieldDefinition& Definition);

  // The table's index definitions by slot (0 primary, 1-30 secondary, 31
  // full-text). Storing the current index's definition takes over its new
  // key information (and resets the position).
  TIndexDefinition* GetIndexDefinition(std::uint8_t Pos);
  void SetIndexDefinition(std::uint8_t Pos, const TIndexDefinition& Definition);
  void UpdateIndexDefinition(std::uint8_t Pos, const TIndexDefinition& Definition);
  bool IndexExists(const std::string& Name);

  // --- Identity --------------------------------------------------------------
  TDataDirectory* Directory = nullptr;
  TDataTable* Table;
  std::uint32_t RemoteHandle = 0;
  std::string TableName;
  std::string ErrorTableName;

  // --- Seen update stamps ------------------------------------------------------
  std::int32_t LastDataUpdateStamp = 0;
  std::int32_t LastIndexUpdateStamp = 0;
  std::int32_t LastBlobUpdateStamp = 0;

  // --- Flags (set before OpenCursor; see OpenCursor for their effects) -----------
  bool IsOpen = false;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool FilesReadOnly = false;
  bool IsResultSet = false;
  bool IsSourceTable = false;
  bool IsTemporary = false;
  bool UncountedUse = false;
  bool IsCacheTable = false;
  bool RepairOpen = false;
  bool FieldNumberMapping = false;
  bool KeepRecordIDs = false;
  bool NoTriggers = false;
  bool ChangeDetectionOff = false;

  // --- Record buffers, made by the table at a local open -----------------------------
  TRecord* CurrentRecord = nullptr;
  TRecord* EditRecord = nullptr;
  TRecord* WorkRecord = nullptr;
  TRecord* HashRecord = nullptr;

  // --- Callbacks ---------------------------------------------------------------------
  TCursorCallbackSlot<pSteppedProgressCallback> SteppedProgressCallback;
  TCursorCallbackSlot<pLogCallback> LogCallback;
  TCursorCallbackSlot<pCursorProgressCallback> ProgressCallback;
  TCursorCallbackSlot<pDataLostCallback> DataLostCallback;

  // --- Fields ---------------------------------------------------------------------
  // Private copies of the definitions, numbered from 1 (index 0 is field 1).
  std::vector<std::unique_ptr<TFieldDefinition>> FieldDefinitions;
  std::uint16_t FieldCount = 0;
  std::uint16_t RecordSize = 0;
  std::array<std::uint8_t, 256> LocaleCharMap{};
  bool NeedsValidityCheck = false;
  bool HasDefaults = false;
  bool HasCalculatedFields = false;
  bool HasAutoIncFields = false;
  bool Calculating = false;

  // BLOB blocks the BLOB file may read ahead.
  std::int32_t BlobReadAhead = 0;

  // --- Remote state ---------------------------------------------------------------
  bool InStepWithClient = true;
  std::int32_t RemoteReadAhead = 1;

  // --- Current index ---------------------------------------------------------
  std::uint8_t IndexPos = NoIndexPosition;
  std::uint16_t KeyLength = 0;
  std::uint8_t KeyFieldCount = 0;
  std::vector<TKeyFieldInfo> KeyFields;
  bool UniqueIndex = false;
  bool NoKeyStatistics = false;
  std::int32_t LocaleID = 0;
  std::string IndexName;

  // --- Level bookkeeping of insert and delete descents --------------------------
  int CurIndexLevel = 1;
  std::array<std::int32_t, MaxIndexLevels> ParentNumbers{};
  std::array<std::int32_t, MaxIndexLevels> IndexKeyCounters{};

  // --- Position ------------------------------------------------------------------
  TPage* IndexPage = nullptr;  // private copy of the current leaf
  std::int32_t IndexPageSlot = 0;
  std::int32_t LogicalPosition = 0;
  std::int32_t PhysicalPosition = 0;
  bool AtBOF = true;
  bool AtEOF = true;

  // --- Range -------------------------------------------------------------------------
  bool RangeActive = false;
  std::int32_t RangeStart = 1;
  std::int32_t RangeEnd = 0;
  std::vector<char> RangeStartKey = std::vector<char>(MaxKeyBufferSize);
  std::vector<char> RangeEndKey = std::vector<char>(MaxKeyBufferSize);

  // --- Filters -----------------------------------------------------------------------
  // In physical order the bitmap marks the visible records; while
  // FiltersActive the index steps skip records whose bit is clear.
  bool FiltersActive = false;
  TRecordsBitmap FilterBitmap;
  std::int32_t FilteredRecordCount = 0;
  // The sorted filter keys are built by the filter optimiser; until it
  // exists there are none and the index steps serve every positioning.
  std::int32_t FilterKeyIndex = 0;

 private:
  [[noreturn]] void RaiseIndexCorrupt();
  // 9985 naming Field (a number as decimal text, or a name).
  [[noreturn]] void RaiseFieldError(const std::string& Field) const;
  // Positions before the first record of the current index (the open's last
  // step; navigation proper brings SetToBegin).
  void PositionBeforeFirst();
  // The private copies of the table's definitions, taken at a local open.
  void CopyFieldDefinitions();
  // The definition behind N for a lookup by position, or by number when
  // FieldNumberMapping is set on a local cursor.
  TFieldDefinition* LookupFieldDefinition(std::uint16_t N, bool Physical);
  void FreeRecordBuffers();
  void CheckPageHasKeys(TPage* Page);
  // Position relative to the range start (from 1).
  std::int32_t RelativePosition(std::int32_t Position) const;
  std::int32_t EffectiveRangeStart() const { return RangeActive ? RangeStart : 1; }
  std::int32_t EffectiveRangeEnd() const;
  bool InFilter(TPage* Page, std::int32_t Slot);
  // Takes Page at Slot as the position and releases the shared page.
  void TakePosition(TPage*& Page, std::int32_t Slot, std::int32_t Position);
  // The step matching the range and filter state.
  bool StepForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                   std::int32_t& Slot);
  bool StepBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                    std::int32_t& Slot);
  // How a positioning pass begins: with the root page held (Descend), done
  // before any descent because the set or the index is empty and the position
  // was reset (Reset), or to be run again because another process changed the
  // table (Restart). CheckCount tests the record count first.
  enum class TDescentStart { Descend, Reset, Restart };
  TDescentStart StartDescent(TPage*& Root, bool CheckCount);
  // One pass of the positioning drivers; false when a change asks for another.
  bool GotoEdgePass(bool Last);
  bool FindIndexKeyPass(const char* Key, bool Nearest, bool& Found);
  bool GotoRecordNumberPass(std::int32_t N);
  bool SkipIndexKeysPass(std::int32_t N);
  // Key total of a page: keys of a leaf, the sum of a branch's counts.
  static std::int32_t KeyTotal(TPage* Page);
  // Moves all of Source's slots to the end (or front) of Dest.
  void MoveSlots(TPage* Source, int From, int Count, TPage* Dest, int At);
};

}  // namespace vorlex
