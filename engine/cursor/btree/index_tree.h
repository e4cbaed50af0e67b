// TIndexTree: the B-tree of a cursor's current index. It owns the key
// information of that index, the cursor's position on it (a private copy of
// the current leaf page, the slot on it and the logical and physical
// positions), and the level bookkeeping of insert and delete descents. It
// reaches the index pages through the cursor's table; the range and the
// filter bitmap it keeps inside are stored here for the pieces that set them.
//
// Pages are taken from the table's cache with GetPage and given back with
// PutPage. A fetch that reports a change by another process (false) makes
// the caller start over from the root; a page that a link or child number
// leads to but that the index cannot hold raises 8965.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/btree/filter_key_route.h"
#include "engine/cursor/btree/key_range.h"
#include "engine/cursor/btree/record_filter.h"
#include "engine/cursor/btree/tree_walk.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/update_stamps.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

class TDataTable;

// Levels a B-tree may have.
inline constexpr int MaxIndexLevels = 64;

// One key field as the key comparison walks it.
struct TKeyFieldInfo {
  std::int16_t FieldPosition = 0;  // the table's field position (-1 record ID, -2 hash)
  std::uint8_t DataType = 0;
  std::uint16_t PhysicalSize = 0;
  std::uint16_t Offset = 0;  // of the field in the record image
  int IndexedSize = 0;       // bytes after the has-value byte
  bool Descending = false;
};

class TIndexTree {
 public:
  explicit TIndexTree(TCursorIdentity& AIdentity) : Identity(AIdentity) {}
  ~TIndexTree();
  TIndexTree(const TIndexTree&) = delete;
  TIndexTree& operator=(const TIndexTree&) = delete;

  // --- Current index ---------------------------------------------------------
  // Makes Position (0 ... 31, or 255 for physical order) the current index
  // when it differs: its key information, the filter bitmap's use for
  // physical order, and a page copy of its format with no key on it. The
  // crack flags and physical position stay; finding the current record
  // again is the caller's. 8965 when the definition or a key field is
  // missing or the key is longer than a key buffer.
  // In line: a post sets each index it visits once per row, mostly the one
  // the tree stands on already.
  void InternalSetIndexPos(std::uint8_t Position) {
    if (Position != IndexPos) SwitchIndexPos(Position);
  }
  // Takes the key information of the current index from the table's
  // definition (all cleared in physical order).
  void InternalUpdateKeyInformation();
  // After the current index's definition changed: its key information
  // again, the range ended and the position reset.
  void ReloadIndex();
  std::uint8_t GetIndexPos() const { return IndexPos; }
  // Forgets the index (no index chosen yet), as an open begins.
  void ClearIndexPos() { IndexPos = NoIndexPosition; }
  bool GetIsPhysicalNavigation() const { return IndexPos == PhysicalOrderPosition; }
  bool IsUniqueIndex(std::uint8_t Slot);
  std::uint16_t GetKeyLength() const { return KeyLength; }
  std::uint8_t GetKeyFieldCount() const { return KeyFieldCount; }
  bool GetUniqueIndex() const { return UniqueIndex; }
  bool GetCaseInsensitive() const { return CaseInsensitive; }
  std::uint8_t GetCompression() const { return Compression; }
  const std::vector<TKeyFieldInfo>& GetKeyFields() const { return KeyFields; }
  bool GetNoKeyStatistics() const { return NoKeyStatistics; }
  const std::string& GetIndexName() const { return IndexName; }
  // The locale keys of strings are compared by (the table's).
  std::int32_t GetLocaleID() const { return LocaleID; }
  void SetLocaleID(std::int32_t Value) { LocaleID = Value; }

  // --- Range and filters -----------------------------------------------------
  TKeyRange& Range() { return KeyRange; }
  TRecordFilter& Filters() { return Filter; }
  // The filter-key store the positioning consults first (null: none); it
  // stays the caller's and must outlive the tree's use of it.
  void SetFilterKeyRoute(TFilterKeyRoute* Route) { FilterKeyRoute = Route; }
  // Records visible to the cursor: the filtered count while filters are
  // active, else the table's record count.
  std::int32_t GetRecordCount();

  // --- Position --------------------------------------------------------------
  bool GetAtBOF() const { return AtBOF; }
  bool GetAtEOF() const { return AtEOF; }
  // The logical position; a deferred position takes its place in the index
  // first (see DeferPosition).
  std::int32_t GetLogicalPosition() {
    EstablishPosition();
    return LogicalPosition;
  }
  std::int32_t GetPhysicalPosition() const { return PhysicalPosition; }
  // The physical record number of the current record, taken as it stands
  // (physical-order navigation checks it with VerifyPhysicalRecordPosition).
  void SetPhysicalPosition(std::int32_t Number) { PhysicalPosition = Number; }
  // The private copy of the current leaf (null before the first index is
  // chosen, and while the position is deferred) and the slot on it.
  const TPage* GetPositionPage() const { return GetPositionDeferred() ? nullptr : IndexPage; }
  std::int32_t GetPositionSlot() const { return GetPositionDeferred() ? 0 : IndexPageSlot; }
  // The key at the current slot of the page copy (of a deferred position:
  // its key); null when there is none.
  char* GetKey();
  // The record number at the current slot of the page copy (of a deferred
  // position: its record; 0 when reset).
  std::int32_t GetCurrentRecordNumber();
  // A position on Key (a key image of the current index), the key of record
  // Record, taken without reading the index: the caller knows the index
  // holds that key with that record (the filter keys, read from the records
  // while nothing changed the table since). The crack flags are cleared for
  // the caller to set. The key and record answer at once; whatever needs
  // the place in the index (the logical position, the page copy, a step
  // along the index) takes it first with EstablishPosition. Any other
  // positioning ends the deferral, and so does anything that re-takes or
  // forgets the position outside the positioning (an index switch, an open
  // or a close), as they all write the copy's slot.
  void DeferPosition(const char* Key, std::int32_t Record);
  bool GetPositionDeferred() const { return IndexPageSlot == DeferredSlot; }
  // Takes the index position of a deferred position, keeping its crack
  // flags: one descent to its key. When the index no longer holds the key
  // the position goes to the nearest key after it, as a step from a copy
  // whose leaf changed does. Nothing when the position is not deferred.
  void EstablishPosition();
  // An open's first state: page copy made, slot and logical position 1,
  // range 1 ... RecordCount and inactive with zeroed keys, filters off,
  // neither BOF nor EOF.
  void BeginOpen(std::int32_t RecordCount);
  // A close's last state: filters and range off with zeroed keys, the page
  // copy given back, the position, range and counts zeroed, neither BOF nor
  // EOF.
  void EndOpen();
  // The crack flags as a move leaves them.
  void SetCracks(bool BeforeFirst, bool AfterLast) {
    AtBOF = BeforeFirst;
    AtEOF = AfterLast;
  }
  void ClearCracks() { SetCracks(false, false); }
  // Finds the page copy's key again (after changes); the crack flags stay.
  // With no key, or an empty set, the position is reset.
  void VerifyRecordPosition();

  // --- Page access -----------------------------------------------------------
  std::int32_t GetRootPageNumber();
  void SetRootPageNumber(std::int32_t Value);
  std::int32_t GetDataRootPageNumber();
  void SetDataRootPageNumber(std::int32_t Value);
  std::int32_t GetNextFreePageNumber();
  void SetNextFreePageNumber(std::int32_t Value);
  // Takes page Number of the current index (of the full-text data for
  // GetDataPage). Null when another process changed the table: restart.
  TPage* GetPage(std::int32_t Number);
  TPage* GetDataPage(std::int32_t Number);
  // Gives Page back to the cache (nothing for null). The caller forgets it:
  // a holder that lives on nulls its pointer (see THeldPage::Release).
  void PutPage(TPage* Page);
  // What a fetch of the root came to: the root held, or none with Changed
  // telling a change by another process (restart) from an empty index.
  struct TRootFetch {
    TPage* Page = nullptr;
    bool Changed = false;
  };
  // The root page held; 8965 when the root is no root or empty.
  TRootFetch GetRootPage();
  // The full-text data's root page; null when there is none. 8965 when the
  // root holds no full-text data.
  TPage* GetDataRootPage();
  // A free-standing page of the current index's format (FreePage ends it).
  TPage* CreatePage();
  void FreePage(TPage* Page);
  // Takes the head of the free-page chain (or a new page at the end) as an
  // empty page of the current index (GetNextFreeDataPage: of the full-text
  // data); 8965 when it cannot be had, so never null.
  TPage* GetNextFreePage();
  TPage* GetNextFreeDataPage();
  // Empties Page and puts it at the head of the free-page chain.
  void SetNextFreePage(TPage* Page);

  // --- Key comparison --------------------------------------------------------
  // The order of two key images of the current index over Length bytes:
  // -1, 0 or 1.
  int CompareKeys(const char* A, const char* B, std::uint16_t Length);
  static int CompareNumbers(std::int32_t A, std::int32_t B);
  // How the keys of an index over Fields compare: whole images as unsigned
  // bytes when no field is descending and none is a string (or, with
  // strings, while the tree has no locale), otherwise field by field.
  enum class TKeyCompare : std::uint8_t { Bytes, BytesWithoutLocale, ByField };
  static TKeyCompare KeyCompareFor(const std::vector<TKeyFieldInfo>& Fields);
  // Whether CompareKeys comes to the order of the images as unsigned bytes
  // (the sign of memcmp over Length bytes), so that a search may compare so
  // itself.
  bool ComparesKeysAsBytes() const {
    return IndexPos != FullTextIndexSlot &&
           (KeyCompare == TKeyCompare::Bytes ||
            (KeyCompare == TKeyCompare::BytesWithoutLocale && LocaleID == 0));
  }
  // Two whole keys in the index's order, as CompareKeys orders them (only
  // the sign counts): keys that order as bytes compared in line, for the
  // checks a step makes on every key it passes.
  int CompareWholeKeys(const char* A, const char* B) {
    return ComparesKeysAsBytes() ? std::memcmp(A, B, KeyLength) : CompareKeys(A, B, KeyLength);
  }

  // --- One-page steps --------------------------------------------------------
  // Each searches one page that must hold keys (8965 otherwise). The slot
  // reached is the one whose child a descent follows on a branch, or the
  // key reached on a leaf; a logical position grows by the keys left of it
  // (for a branch: the keys below the entries before it).
  //
  // Key or nearest: found for an equal key. Nearest on a leaf takes the
  // first key above Key (the last of the page when none); otherwise the last
  // key below Key (the first of the page when none).
  TSlotFind FindScan(TPage* Page, const char* Key, bool Nearest);
  // As FindScan, walking the slots from the first and stopping at the first
  // key above EndKeyImage (the range end): found only for an equal key on a
  // leaf.
  TSlotFind FindRangeScan(TPage* Page, const char* Key, bool Nearest, const char* EndKeyImage);
  // The scans below that take a walk scan Walk.Page, set Walk.Slot and move
  // Walk.Position on by the keys left of that slot, as above.
  // Towards relative record number N (from the range start): true when the
  // position reaches N; on a leaf past the range end the position is left
  // at EOF.
  bool GotoRecordScan(TTreeWalk& Walk, std::int32_t N);
  // The first slot; the position unchanged.
  void FirstScan(TTreeWalk& Walk);
  // The last slot.
  void LastScan(TTreeWalk& Walk);
  // The first key at or above Key (a branch: the entry that leads there).
  void FirstRangeScan(TTreeWalk& Walk, const char* Key);
  // The last key at or below Key.
  void LastRangeScan(TTreeWalk& Walk, const char* Key);
  // The slot only: BeginScan as FirstRangeScan, EndScan as LastRangeScan.
  std::int32_t BeginScan(TPage* Page, const char* Key);
  std::int32_t EndScan(TPage* Page, const char* Key);

  // --- Steps to neighbouring keys and pages ----------------------------------
  // Each moves Walk (standing on a held leaf) one key on: Stayed or Moved
  // (another page now held, the old one given back) with the slot and the
  // logical position following the key. End: no key there (for the range
  // and filter forms, none that qualifies), and the walk is as it was.
  // Restart: another process changed the tree; the walk holds no page.
  TStepResult ScanForward(TTreeWalk& Walk);
  TStepResult ScanBackward(TTreeWalk& Walk);
  TStepResult RangeScanForward(TTreeWalk& Walk);
  TStepResult RangeScanBackward(TTreeWalk& Walk);
  TStepResult FilterScanForward(TTreeWalk& Walk);
  TStepResult FilterScanBackward(TTreeWalk& Walk);
  TStepResult FilterRangeScanForward(TTreeWalk& Walk);
  TStepResult FilterRangeScanBackward(TTreeWalk& Walk);
  // To the first key of the right page (the last key of the left page):
  // Moved with the walk's page the neighbour and its slot that key (the
  // position is the caller's); End when there is no neighbour; Restart when
  // it could not be had.
  TStepResult GotoRightPage(TTreeWalk& Walk);
  TStepResult GotoLeftPage(TTreeWalk& Walk);
  // Whether the key at the walk's slot of its leaf lies inside the range
  // (Stayed); a key just outside may move the walk to the neighbouring
  // page's edge key that lies inside (Moved). End: no key of the range
  // there (the walk may stand on the neighbour it looked at); Restart as
  // above.
  TStepResult CheckWithinRangeBounds(TTreeWalk& Walk);

  // --- Positioning -----------------------------------------------------------
  // Positions on Key (exact, or the nearest key after it); KeepCracks keeps
  // a BOF or EOF crack the cursor stood in. True when the key was found.
  bool FindIndexKey(const char* Key, bool Nearest, bool KeepCracks);
  // Positions on a key equal to Key over the key fields (without the
  // record-ID suffix of a non-unique index); false leaves the position.
  bool FindExactIndexKey(const char* Key);
  // Positions on a key of the filter keys (built by the filter optimiser);
  // Changed tells the caller to rebuild them and try again.
  bool FindFilterKey(const char* Key, bool& Changed);
  void GotoFirstIndexPosition();
  void GotoLastIndexPosition();
  void GotoRecordNumber(std::int32_t N);
  void GotoPhysicalRecordNumber(std::int32_t N);
  // N keys forward (N > 0) or back; stops on the last key reached, at EOF
  // (BOF).
  void SkipIndexKeys(std::int32_t N);
  void ResetIndexPosition();
  void VerifyPhysicalRecordPosition();

  // --- Questions of the tree -------------------------------------------------
  bool SearchIndexKeys(const char* Key);
  bool VerifyIndexKey(const char* Key, std::int32_t Record);
  // Whether the subtree at PageNumber is sound: ordered keys, the first
  // equal to Key (when given), Count keys below it (when not negative) and
  // records in use.
  bool VerifyNextIndexPage(std::int32_t PageNumber, const char* Key, std::int32_t Count);

  // --- Bulk ------------------------------------------------------------------
  // Sets the bit of every record from the walk's slot of its leaf on to the
  // last key at or below EndKey, across the leaf level: End when done,
  // Restart when another process changed the tree (the bits are partial).
  TStepResult FilterSetIndexedBits(TTreeWalk& Walk, TRecordsBitmap* Bits, const char* EndKey);
  // Consecutive record numbers from Slot on (at most Max).
  std::int32_t CountSequentialRecords(TPage* Page, std::int32_t Max, std::int32_t Slot,
                                      bool Forward);
  // The same from the current position's slot of the page copy.
  std::int32_t CountSequentialAtPosition(std::int32_t Max, bool Forward) {
    EstablishPosition();
    return CountSequentialRecords(IndexPage, Max, IndexPageSlot, Forward);
  }

  // --- Key insertion and deletion --------------------------------------------
  bool CheckForKeyViolation(const char* Key);
  // The unique-key check of a key about to be added: true when the index
  // holds Key already. Otherwise the path the check passed is kept for the
  // AddIndexKey of the same key that follows, which uses it without a
  // descent of its own once it has proved it current. A check that descended
  // holds the path's pages in the cache; one the kept road proved (an append
  // past the rightmost leaf, see RoadProvesAppend) only notes them, and the
  // insert takes them. The holder gives the path back with ReleaseInsertPath
  // however it ends (the next AddIndexKey and the next check do as well).
  bool CheckKeyBeforeInsert(const char* Key);
  void ReleaseInsertPath();
  // The key CheckKeyBeforeInsert checked and holds the path of, when the
  // path is held for the current index; else null.
  const char* HeldInsertKey() const {
    return InsertPath.Levels > 0 && InsertPath.IndexPos == IndexPos ? InsertPath.Key.data()
                                                                    : nullptr;
  }
  [[noreturn]] void RaiseKeyViolationError();
  void AddIndexKey(const char* Key, std::int32_t Record);
  void UpdateIndexKey(const char* OldKey, const char* NewKey, std::int32_t Record);
  // 8965 when Key is not in the index.
  void RemoveIndexKey(const char* Key);

 private:
  enum class TNeighbour : std::uint8_t { Right, Left };
  // What leads a road to a page, and so what the page must be besides a
  // page of this index with keys that fit it.
  enum class TPageRole : std::uint8_t {
    Root,           // the index's root: a root branch or a root leaf
    Parent,         // a branch passed on the way down: a root branch or a branch
    Child,          // the child of a branch entry: a branch or a leaf below the root
    LeafSibling,    // a leaf's left or right link: a leaf
    BranchSibling,  // a branch's left or right link: a branch
  };
  static TPageRole SiblingRole(const TPage* Page);
  // How a positioning pass begins: with the root page held (Descend), done
  // before any descent because the set or the index is empty and the position
  // was reset (Reset), or to be run again because another process changed the
  // table (Restart). CheckCount tests the record count first.
  enum class TDescentStart : std::uint8_t { Descend, Reset, Restart };

  TDataTable* Table() const { return Identity.GetTable(); }
  // InternalSetIndexPos's work when Position is not the current index.
  void SwitchIndexPos(std::uint8_t Position);
  // Whether Page can be a page of this index: its key format is the
  // index's, it holds keys, and they fit the page buffer at that key size.
  // Pages carry no index number, so a page of another index with the same
  // key format passes; what matters is that no key is read past a slot.
  bool PageFitsIndex(const TPage* Page) const;
  // What fetching the leaf of the position's copy found.
  enum class TCopiedLeaf : std::uint8_t {
    Current,  // still a leaf of this index, with the copy's key at the copy's slot
    Moved,    // gone elsewhere, or no longer holding that key there: nothing held
    Changed,  // another process changed the table: nothing held, restart
  };
  // Fetches the leaf the position's copy was taken from into Page, checked
  // before its keys are read: the page may since have gone to another index
  // or to the free chain.
  TCopiedLeaf GetCopiedLeaf(TPage*& Page);
  // FindFilterKey without a descent: true when the leaf the position stands
  // on still holds the position's key at its slot and holds Key as well,
  // and the position then stands on Key. False leaves the position as it
  // was.
  bool FindFilterKeyInLeaf(const char* Key);
  bool PageServes(const TPage* Page, TPageRole Role) const;
  // The one gate of every page reached by a link or a child number: Number
  // must lie within the index file's pages (checked before any fetch, so
  // that no page is made or read for it) and the page must serve Role; else
  // 8965 with nothing held. False, with Page null, when another process
  // changed the table: restart.
  bool GetLinkedPage(std::int32_t Number, TPageRole Role, TPage*& Page);
  // Page taking for the insert and delete descents, through the same gate.
  // They run under the table write lock (or on an exclusive cursor), where
  // page fetches report no changes; a fetch that still fails is retried once
  // and then taken for a damaged index (8965).
  void TakeWritePage(std::int32_t Number, TPageRole Role, TPage*& Page);
  [[noreturn]] void RaiseIndexCorrupt() const { Identity.RaiseIndexCorrupt(); }
  // 8965 unless Page is a page of this index holding keys that fit.
  void CheckPageHasKeys(TPage* Page);

  // The one-page step of exact searches over Length bytes: the slot is the
  // equal key, else the last key below Key (the first of the page when
  // none); found only for an equal key on a leaf. No position is kept.
  TSlotFind SearchScan(TPage* Page, const char* Key, std::int16_t Length);
  // The insert descent's step: the slot is the equal key, else the last key
  // below Key (0 when none: the new key goes first); found for an equal key.
  // No position is kept. Page comes from GetLinkedPage or TakeWritePage,
  // which proved it a page of this index holding keys.
  // Inline for the key above the page's last key (an appended record ID,
  // counter or time), which one comparison settles with the very slot the
  // search would reach; the search otherwise.
  TSlotFind InsertScan(TPage* Page, const char* Key) {
    const std::int32_t Keys = Page->GetNumberOfKeys();
    if (Keys > 0 && CompareWholeKeys(Key, Page->GetKey(Keys)) > 0) return {.Slot = Keys};
    return InsertSearch(Page, Key);
  }
  TSlotFind InsertSearch(TPage* Page, const char* Key);
  // The delete descent's step: the slot as SearchScan's.
  std::int32_t DeleteScan(TPage* Page, const char* Key);

  // The shared step of GotoRightPage and GotoLeftPage.
  TStepResult GotoNeighbourPage(TNeighbour Side, TTreeWalk& Walk);
  // After a step read the leaf From from the file: the next few leaves
  // beyond it on Side that the cache lacks, into the cache; false when a
  // read met another process's change (the caches were dropped).
  bool ReadOnwardLeaves(TNeighbour Side, TPage* From);
  // One step that repeats while the filter rejects the key and fails when
  // the key leaves the range; on failure (End) the walk is back where it
  // started.
  enum class TDirection : std::uint8_t { Forward, Backward };
  // What a guarded step keeps to: the range, the filter bitmap, or both.
  struct TStepGuards {
    bool InRange = false;
    bool Filtered = false;
  };
  // The next key of Page from Slot in Direction that the guards let
  // through (Found, Slot on it), the first key past the range (OutOfRange,
  // Slot on it), or none left on the page (PageEnd, Slot unchanged).
  enum class TPageWalk : std::uint8_t { Found, OutOfRange, PageEnd };
  TPageWalk WalkPage(TDirection Direction, TStepGuards Guards, TPage* Page, std::int32_t& Slot);
  TStepResult GuardedStep(TDirection Direction, TStepGuards Guards, TTreeWalk& Walk);
  // The step matching the range and filter state.
  TStepResult StepForward(TTreeWalk& Walk);
  TStepResult StepBackward(TTreeWalk& Walk);
  bool InFilter(TPage* Page, std::int32_t Slot);

  // Position relative to the range start (from 1).
  std::int32_t RelativePosition(std::int32_t Position) const;
  std::int32_t EffectiveRangeStart() const { return KeyRange.Active ? KeyRange.Start : 1; }
  std::int32_t EffectiveRangeEnd() const;
  // Takes the walk's slot of its page as the position and releases the
  // shared page.
  void TakePosition(TTreeWalk& Walk);
  // Whether the cache holds page Number at Revision: then a private copy of
  // that revision holds the page's keys as they stand, and a move may read
  // the copy instead of taking the page from the cache and giving it back.
  // A page the cache lacks answers false (its read is left to GetPage).
  bool CachedAtRevision(std::int32_t Number, std::uint64_t Revision) const;
  // Takes Slot of the position's copy as the position (the copy being of
  // the leaf as it stands): as TakePosition, without a shared page.
  void TakeCopySlot(std::int32_t Slot, std::int32_t Position);
  // A step of one key (N is 1 or -1) within the leaf of the position's
  // copy while the cache holds that leaf at the copy's revision; false,
  // with nothing changed, when the step leaves the leaf (or the set) or the
  // copy cannot be trusted: the pass then steps through the cache.
  bool StepWithinCopy(std::int32_t N);
  // Makes the position's copy a copy of the leaf Page (checked by the
  // caller), copying its slots only when the copy is not of Page's
  // revision (see TPage::GetRevision).
  void CopyLeaf(TPage* Page);
  TDescentStart StartDescent(TPage*& Root, bool CheckCount);
  // One pass of the positioning drivers; false when a change asks for another.
  bool GotoEdgePass(bool Last);
  bool FindIndexKeyPass(const char* Key, bool Nearest, bool& Found);
  bool GotoRecordNumberPass(std::int32_t N);
  bool SkipIndexKeysPass(std::int32_t N);
  // Before a reset forgets the position: keeps where it stood (see
  // TLeafHint).
  void KeepLeafHint();
  // The move to the first key of the range without a descent: true when the
  // leaf the last reset position stood on, fetched now and still holding
  // that position's key and record at its slot, shows the range's first key
  // a few keys on from there (the key before it lying below the range's
  // start), or shows that no key of the range follows. False leaves the
  // position alone for the descent.
  bool GotoRangeStartOnLeaf();
  bool VerifySubtree(std::int32_t PageNumber, const char* Key, std::int32_t Count, int Level);

  // Insertion: the descent recording the path, the insertion into Page at
  // the level's counter (Count keys below the new entry, Target its child or
  // record), the split of an overflowing Page into NewPage (the upper half
  // moves right, links kept), and the branch keys above a new first key.
  void BeginIndexKeyInsert(const char* Key, std::int32_t Record);
  // The pages a unique-key check passed on its way to the leaf, root first,
  // each held in the cache, with the slot the insert descent takes on each
  // (the equal key, else the last key below, 0 when none), for Key in the
  // index at IndexPos.
  //
  // A check that proved Key above every key of the index from the kept
  // road alone (see RoadProvesAppend) holds the road's pages without taking
  // them from the cache: Held counts the levels taken (root first), and the
  // insert takes the rest with TakeHeldPath while the file's hand-out count
  // and number of cached buffers still stand where the check left them.
  struct TInsertPath {
    std::uint8_t IndexPos = NoIndexPosition;
    int Levels = 0;
    int Held = 0;
    std::array<TPage*, MaxIndexLevels> Pages{};
    std::array<std::int32_t, MaxIndexLevels> Slots{};
    std::array<char, MaxKeyBufferSize> Key{};
    // The index file's hand-out count when the check let go of the cache.
    std::uint64_t HandOuts = 0;
    // The index file's number of cached buffers then.
    std::int32_t CachedBuffers = 0;
  };
  // The unique-key check of an append without a descent: true when the kept
  // road, trusted whole, is the right edge of the index (its root the
  // index's root, each branch leading on through its last entry, its leaf
  // without a right neighbour) and Key lies above the leaf's last key, the
  // largest key of the index; the path is then the road, its slots the last
  // ones, none of its pages taken yet. False leaves the path empty.
  bool RoadProvesAppend(const char* Key);
  // Takes the pages of a path the check did not take, at the hand-out count
  // and cache size it left: false, with the path given back, when the cache
  // moved since.
  bool TakeHeldPath();
  // Whether the held path is the very road the insert descent of Key would
  // take now: the same index and key, the root still the index's root, each
  // page still serving its place with its child the next page, and each
  // slot still the insert descent's slot for Key. When the index file handed
  // out no page since the check, only the held path could have changed a
  // page, and it did not: the same index, key and root prove it at once.
  bool InsertPathLeads(const char* Key);
  // The insert descent along the held path: the same counting of the new
  // key in every branch entry passed and the same path bookkeeping.
  void InsertAlongPath(const char* Key, std::int32_t Record);
  // The pages the last insert along a held path passed, root first, by
  // number and buffer, with the index file's hand-out count and number of
  // cached buffers once that insert was done. While both stand still, the
  // file handed out, restored, dropped and freed nothing since, so each
  // page is still cached in the same buffer as that insert left it: a page
  // of this index serving its place. The next unique-key check of the index
  // takes such a page again without proving it or searching the cache for
  // it (a run of appends walks the same road). The road belongs to one open
  // of the cursor's table: opening and closing forget it.
  struct TInsertRoad {
    const TDataTable* Table = nullptr;
    std::uint8_t IndexPos = NoIndexPosition;
    int Levels = 0;
    std::array<TPage*, MaxIndexLevels> Pages{};
    std::array<std::int32_t, MaxIndexLevels> Numbers{};
    std::uint64_t HandOuts = 0;
    std::int32_t CachedBuffers = 0;
  };
  // The levels of the kept road the current index may still take (0: none).
  int TrustedRoadLevels() const;
  // Page Number at Level of a descent, held: the kept road's page when
  // Level is among its first RoadLevels (each level before it taken from
  // the road too, so that the file's count moved by those hand-outs alone)
  // and the page is still Number, else through GetLinkedPage (false:
  // restart). A level not taken from the road ends the road there
  // (RoadLevels becomes Level).
  bool TakeRoadPage(int& RoadLevels, int Level, std::int32_t Number, TPageRole Role, TPage*& Page);
  void InsertIndexKey(TPage* Page, const char* Key, std::int32_t Count, std::int32_t Target);
  void SplitPage(TPage* Page, TPage* NewPage);
  void UpdateUpperIndexKeys(TPage* Page, const char* Key);
  // Deletion: the descent, the removal at the level's counter with the
  // rebalancing or merging of a page fallen below half, and the steps that
  // move keys to or join a page with its left or right neighbour.
  void BeginIndexKeyDelete(const char* Key);
  void DeleteIndexKey(TPage* Page);
  void BalanceLeftPage(TPage* Page, TPage* Left);
  void BalanceRightPage(TPage* Page, TPage* Right);
  void MergeLeftPage(TPage* Page, TPage* Left);
  void MergeRightPage(TPage* Page, TPage* Right);
  void UnlinkPage(TPage* Page);
  // Moves Count of Source's slots from From to Dest before slot At + 1.
  void MoveSlots(TPage* Source, int From, int Count, TPage* Dest, int At);
  // Key total of a page: keys of a leaf, the sum of a branch's counts.
  static std::int32_t KeyTotal(TPage* Page);
  // Takes the head of the free chain as an empty page of Position's index;
  // null when it cannot be had.
  TPage* TakeFreePage(std::uint8_t Position);

  // Level bookkeeping of the insert and delete descents: the counter (slot)
  // and parent page number per level, CurIndexLevel the level in hand.
  // Inline: every level an insert passes reads and writes them.
  std::int32_t GetIndexKeyCounter() const {
    return IndexKeyCounters[static_cast<std::size_t>(CurIndexLevel - 1)];
  }
  void SetIndexKeyCounter(std::int32_t Value) {
    IndexKeyCounters[static_cast<std::size_t>(CurIndexLevel - 1)] = Value;
  }
  void ClearIndexKeyCounters();
  std::int32_t GetParentNumber() const {
    return ParentNumbers[static_cast<std::size_t>(CurIndexLevel - 1)];
  }
  void SetParentNumber(std::int32_t Value) {
    ParentNumbers[static_cast<std::size_t>(CurIndexLevel - 1)] = Value;
  }
  void ClearParentNumbers();
  void IncCurIndexLevel();
  void DecCurIndexLevel();

  TCursorIdentity& Identity;

  // Current index.
  std::uint8_t IndexPos = NoIndexPosition;
  std::uint16_t KeyLength = 0;
  std::uint8_t KeyFieldCount = 0;
  std::vector<TKeyFieldInfo> KeyFields;
  TKeyCompare KeyCompare = TKeyCompare::ByField;  // follows KeyFields
  bool UniqueIndex = false;
  bool CaseInsensitive = false;
  std::uint8_t Compression = 0;
  bool NoKeyStatistics = false;
  std::int32_t LocaleID = 0;
  std::string IndexName;
  // The key format the index's pages are made with.
  TPageKeyFormat PageFormat;

  TInsertPath InsertPath;
  TInsertRoad Road;

  // Level bookkeeping.
  int CurIndexLevel = 1;
  std::array<std::int32_t, MaxIndexLevels> ParentNumbers{};
  std::array<std::int32_t, MaxIndexLevels> IndexKeyCounters{};

  // Position.
  TPage* IndexPage = nullptr;  // private copy of the current leaf
  std::int32_t IndexPageSlot = 0;
  // The slot of a deferred position: no slot of a page, so that whatever
  // writes the position without knowing of the deferral ends it.
  static constexpr std::int32_t DeferredSlot = -1;
  // A deferred position's key and record (valid while the slot is
  // DeferredSlot).
  std::array<char, MaxKeyBufferSize> DeferredKey{};
  std::int32_t DeferredRecord = 0;
  std::int32_t LogicalPosition = 0;
  // The leaf, slot and logical position the last descent or step took
  // together: the logical position counts on within that leaf only while
  // the position still stands there (some positionings keep no count).
  std::int32_t CountedPage = 0;
  std::int32_t CountedSlot = 0;
  std::int32_t CountedPosition = 0;
  std::int32_t PhysicalPosition = 0;
  bool AtBOF = true;
  bool AtEOF = true;
  // Where the position stood when a reset forgot it, for the next move to
  // the range's first key: a join reading its target through a range sets
  // the range to each outer row's key in turn, and with ascending outer keys
  // the next range starts a few keys on in the same leaf. Page 0: none.
  struct TLeafHint {
    const TDataTable* Table = nullptr;
    std::uint8_t IndexPos = NoIndexPosition;
    std::int32_t Page = 0;
    std::int32_t Slot = 0;
    // The logical position of the leaf's first key.
    std::int32_t FirstPosition = 0;
    // The table's update stamps then: logical positions count on only while
    // nothing was written.
    TUpdateStamps Stamps;
    // The revision of the leaf then (see TPage::GetRevision); the copy keeps
    // its key and record at Slot while it is of that revision.
    std::uint64_t Revision = 0;
  };
  TLeafHint LeafHint;
  // The record of the key the last TakeCopySlot took, for its read-ahead
  // hint only.
  std::int32_t CopySlotRecord = 0;

  TKeyRange KeyRange;
  TRecordFilter Filter;
  TFilterKeyRoute* FilterKeyRoute = nullptr;
};

}  // namespace vorlex
