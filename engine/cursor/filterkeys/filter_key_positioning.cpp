// Positioning through the sorted filter keys: the list chooses the key.
// While the table is as the keys were read, the key and its record are
// known to stand in the index, and the position on them is deferred: its
// place in the index is taken only when something needs it (a logical
// position, a step along the index). Otherwise one descent
// (TIndexTree::FindFilterKey) takes its place in the index with its
// logical position. The crack flags end as the index walk over the
// combined set would leave them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/filterkeys/filter_keys.h"
#include "engine/cursor/filterkeys/filter_keys_due.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/indexfile/page_format.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The most keys one read of a walk through the keys brings in ahead.
constexpr std::int32_t MaxWarmedKeys = 32;

// Keys a walk's read brings in ahead: half of what the index cache holds
// in pages (when the walk reads leaves) and the data cache in records (the
// rest keeps the branch pages and what the walk still stands on), none
// with caches too small to keep them until they are used.
std::int32_t WarmedKeys(const TDataTable& Table, bool Leaves) {
  const TDataEngine& Engine = DataEngine();
  const std::int32_t PageSize = std::max<std::int32_t>(1, Table.GetIndexPageBufferSize());
  const std::int32_t RecordSize = std::max<std::int32_t>(1, Table.GetRecordSize());
  const std::int32_t Pages = std::min(Engine.TableSettings().MaxTableIndexBufferSize / PageSize,
                                      Engine.TableSettings().MaxTableIndexBufferCount);
  const std::int32_t Records = std::min(Engine.TableSettings().MaxTableDataBufferSize / RecordSize,
                                        Engine.TableSettings().MaxTableDataBufferCount);
  return std::clamp<std::int32_t>((Leaves ? std::min(Pages, Records) : Records) / 2 - 1, 0,
                                  MaxWarmedKeys);
}

// A walk through the keys: what reading the following keys' leaves and
// records ahead needs.
struct TKeyWalk {
  TIndexTree& Tree;
  TCursorRecords& Records;
  TDataTable& Table;
  const std::vector<TFilterKeyBuffer>& Keys;
  std::uint16_t KeyLength;
};

// Reads record Number into the data cache; false when it could not (a
// number the file does not hold, another process's change).
bool WarmRecord(const TKeyWalk& Walk, std::int32_t Number) {
  if (Number < 1 || Number > Walk.Table.GetPhysicalRecordsUsed()) return false;
  TRecord* Record = nullptr;
  if (!Walk.Records.GetRecord(Number, false, ReadNoDirection, Record, false)) return false;
  Walk.Records.PutRecord(Record);
  return true;
}

// Reads the leaf holding Key and its record into the caches (a descent
// that keeps no position); false when it could not (another process's
// change, a key the index no longer holds).
bool WarmKey(const TKeyWalk& Walk, const char* Key) {
  TIndexTree& Tree = Walk.Tree;
  THeldPage Held(Tree);
  Held.Page = Tree.GetRootPage().Page;
  if (Held.Page == nullptr) return false;
  const std::int32_t PagesUsed = Walk.Table.GetPhysicalPagesUsed();
  std::int32_t Slot = 1;
  for (int Level = 1;; ++Level) {
    Slot = Tree.BeginScan(Held.Page, Key);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    // Only a sound descent is followed; the walk's own descent reports a
    // damaged index.
    if (Level >= MaxIndexLevels) return false;
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    if (Child < 1 || Child > PagesUsed) return false;
    Held.Release();
    Held.Page = Tree.GetPage(Child);
    if (Held.Page == nullptr) return false;
  }
  if (Tree.CompareKeys(Held.Page->GetKey(Slot), Key, Walk.KeyLength) != 0) return false;
  const std::int32_t Number = Held.Page->GetRecordNumber(Slot);
  // No page is held while the data file reads.
  Held.Release();
  return WarmRecord(Walk, Number);
}

// Takes key Index (Take, which answers as TFilterKeys::PlaceKey) as the
// next place of Walk in Direction (1 or -1). When taking it had to read the
// file, so that the table read lock is held until the cursor's read ends,
// what the following keys need is read into the caches in the same go: the
// walk's next steps find it there and take no lock of their own. A place
// taken in the index needs the key's leaf and record; a deferred place only
// the record, which the walk's read would read next anyway. Keys stand in
// the index in list order, each mostly on a leaf of its own when the set is
// sparse, and their records lie apart in the data file: without this every
// step through a table larger than the caches reads under a lock of its
// own.
template <typename TTake>
bool TakeWalkKey(const TKeyWalk& Walk, TTake Take, std::int32_t Index, std::int32_t Direction) {
  const std::uint32_t IndexMisses = Walk.Table.GetIndexCacheMisses();
  if (!Take(Index)) return false;
  const bool Deferred = Walk.Tree.GetPositionDeferred();
  if (Deferred) {
    const std::uint32_t DataMisses = Walk.Table.GetDataCacheMisses();
    if (!WarmRecord(Walk, Walk.Keys[static_cast<std::size_t>(Index)].Record) ||
        Walk.Table.GetDataCacheMisses() == DataMisses)
      return true;
  } else if (Walk.Table.GetIndexCacheMisses() == IndexMisses) {
    return true;
  }
  const std::int32_t Ahead = WarmedKeys(Walk.Table, !Deferred);
  const auto Count = static_cast<std::int32_t>(Walk.Keys.size());
  for (std::int32_t Step = 1; Step <= Ahead; ++Step) {
    const std::int32_t Next = Index + Step * Direction;
    if (Next < 0 || Next >= Count) break;
    const TFilterKeyBuffer& Key = Walk.Keys[static_cast<std::size_t>(Next)];
    if (!(Deferred ? WarmRecord(Walk, Key.Record) : WarmKey(Walk, Key.Key.data()))) break;
  }
  return true;
}

}  // namespace

bool TFilterKeys::PlaceKey(std::int32_t Index) {
  if (!MatchTable()) return TakeKey(Index);
  const TFilterKeyBuffer& Key = Keys[static_cast<std::size_t>(Index)];
  Tree.DeferPosition(Key.Key.data(), Key.Record);
  Tree.Filters().KeyIndex = Index;
  return true;
}

bool TFilterKeys::TakeKey(std::int32_t Index) {
  bool Changed = false;
  if (Tree.FindFilterKey(Keys[static_cast<std::size_t>(Index)].Key.data(), Changed)) {
    Tree.Filters().KeyIndex = Index;
    return true;
  }
  if (Changed)
    RebuildFilterKeys();
  else
    FreeFilterKeys();
  return false;
}

template <typename TPass>
bool TFilterKeys::RunPasses(TPass Pass) {
  while (Serves()) {
    if (Keys.empty()) {
      // The combined set is empty as well.
      Tree.ResetIndexPosition();
      return true;
    }
    if (Pass()) return true;
  }
  return false;
}

// The positionings below ask MayServe before anything else: a cursor
// without filters asks on every move, and the walks through the keys behind
// it are kept out of line, so that the question costs no more than itself.

bool TFilterKeys::GotoFirst() {
  return MayServe() && GotoFirstServed();
}

bool TFilterKeys::GotoLast() {
  return MayServe() && GotoLastServed();
}

bool TFilterKeys::SkipKeys(std::int32_t N) {
  return MayServe() && SkipKeysServed(N);
}

[[gnu::noinline]] bool TFilterKeys::GotoFirstServed() {
  const TKeyWalk Walk{Tree, Records, *Table(), Keys, BuiltKeyLength};
  return RunPasses([&] {
    return TakeWalkKey(
        Walk, [&](std::int32_t I) { return PlaceKey(I); }, 0, 1);
  });
}

[[gnu::noinline]] bool TFilterKeys::GotoLastServed() {
  const TKeyWalk Walk{Tree, Records, *Table(), Keys, BuiltKeyLength};
  return RunPasses([&] {
    return TakeWalkKey(
        Walk, [&](std::int32_t I) { return PlaceKey(I); }, Count() - 1, -1);
  });
}

bool TFilterKeys::FindKey(const char* Key, bool Nearest, bool& Found) {
  Found = false;
  // One search (a reposition after the filters changed, a find) does not
  // pay for reading every record of the set: while the keys are only due,
  // the tree walks from Key to the nearest record of the set instead.
  if (Due) return false;
  return RunPasses([&] {
    std::int32_t At = 0;
    const bool Hit = SearchFilterKeys(Key, At);
    if (!Hit && !Nearest) return true;  // the position stays as it was
    // Past the last key: on the last one, after it.
    const bool After = At >= Count();
    if (!PlaceKey(After ? Count() - 1 : At)) return false;
    Tree.SetCracks(false, After);
    Found = Hit;
    return true;
  });
}

bool TFilterKeys::GotoRecordNumber(std::int32_t N) {
  if (!MayServe()) return false;
  return RunPasses([&] { return GotoRecordNumberPass(N); });
}

bool TFilterKeys::GotoRecordNumberPass(std::int32_t N) {
  const std::int32_t Last = Count() - 1;
  if (Tree.GetNoKeyStatistics()) {
    // Without key counts logical positions mean nothing: record N is the
    // N-th of the set, as the walk from the first record counts it.
    if (N < 1) {
      if (!TakeKey(0)) return false;
      Tree.SetCracks(true, false);
      return true;
    }
    const bool After = N - 1 > Last;
    if (!TakeKey(After ? Last : N - 1)) return false;
    Tree.SetCracks(false, After);
    return true;
  }
  // The first key whose logical position is at least N: before the first
  // key the cursor stands on it with AtBOF, past the last on it with AtEOF.
  if (!TakeKey(0)) return false;
  if (N <= Tree.GetLogicalPosition()) {
    Tree.SetCracks(N < Tree.GetLogicalPosition(), false);
    return true;
  }
  if (!TakeKey(Last)) return false;
  if (N >= Tree.GetLogicalPosition()) {
    Tree.SetCracks(false, N > Tree.GetLogicalPosition());
    return true;
  }
  // Position(Low) < N < Position(High).
  std::int32_t Low = 0;
  std::int32_t High = Last;
  while (High - Low > 1) {
    const std::int32_t Middle = Low + (High - Low) / 2;
    if (!TakeKey(Middle)) return false;
    const int Order = TIndexTree::CompareNumbers(Tree.GetLogicalPosition(), N);
    if (Order == 0) return true;
    if (Order < 0)
      Low = Middle;
    else
      High = Middle;
  }
  return TakeKey(High);
}

[[gnu::noinline]] bool TFilterKeys::SkipKeysServed(std::int32_t N) {
  // A few single steps (those of a reposition that keeps the cursor before
  // the first or after the last record) walk while the keys are only due;
  // a run of steps is a walk through the set, which the keys shorten.
  if (Due && DueSteps < MaxDueFilterKeySteps) {
    ++DueSteps;
    return false;
  }
  if (N == 0) return Serves();
  return RunPasses([&] { return SkipKeysPass(N); });
}

bool TFilterKeys::SkipKeysPass(std::int32_t N) {
  const std::int32_t Last = Count() - 1;
  std::int64_t Target = 0;
  const char* Current = Tree.GetKey();
  if (Current == nullptr) {
    // Not on a key: the first step enters the set from the end it comes
    // from.
    Target = N > 0 ? static_cast<std::int64_t>(N) - 1 : static_cast<std::int64_t>(Last) + 1 + N;
  } else {
    // The remembered index is trusted only while it still holds the
    // current key: posts insert and remove keys before it.
    std::int32_t At = Tree.Filters().KeyIndex;
    bool On = At >= 0 && At <= Last &&
              CompareFilterKeys(Keys[static_cast<std::size_t>(At)], Current) == 0;
    if (!On) On = SearchFilterKeys(Current, At);
    // A current key outside the list lies just before key At.
    Target = static_cast<std::int64_t>(At) + N - (!On && N > 0 ? 1 : 0);
  }
  bool BeforeFirst = false;
  bool AfterLast = false;
  if (Target < 0) {
    Target = 0;
    BeforeFirst = true;
  } else if (Target > Last) {
    Target = Last;
    AfterLast = true;
  }
  const TKeyWalk Walk{Tree, Records, *Table(), Keys, BuiltKeyLength};
  if (!TakeWalkKey(
          Walk, [&](std::int32_t I) { return PlaceKey(I); }, static_cast<std::int32_t>(Target),
          N > 0 ? 1 : -1))
    return false;
  Tree.SetCracks(BeforeFirst, AfterLast);
  return true;
}

}  // namespace vorlex
