// TDataCursor: the cursor over one open table. This first piece holds the
// state the per-index B-trees need (the current index's key information, the
// level bookkeeping of insert and delete descents, the position as a private
// copy of the current leaf page, the range and the filter bitmap) and the
// B-tree operations themselves: page access, key comparison, the one-page
// search steps, stepping between keys, positioning, and key insertion and
// deletion with splits, merges and the free-page chain. The lifecycle, record
// buffers, navigation verbs, editing and filters join this class later; their
// state is grouped below by the piece that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/types/records_bitmap.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

class TDataTable;

// Levels a B-tree may have.
inline constexpr int MaxIndexLevels = 64;
// Bytes of a key image buffer (the largest key with its record-ID suffix).
inline constexpr int MaxKeyBufferSize = 4106;

// One key field as the key comparison walks it.
struct TKeyFieldInfo {
  std::uint8_t DataType = 0;
  int IndexedSize = 0;  // bytes after the has-value byte
  bool Descending = false;
};

class TDataCursor {
 public:
  // The cursor works on an open table it does not own. (Opening and closing
  // through a database comes with the cursor's lifecycle.)
  explicit TDataCursor(TDataTable* ATable);
  ~TDataCursor();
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

  // --- Identity --------------------------------------------------------------
  TDataTable* Table;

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
