// The record scans of filter evaluation: judging candidate records one by
// one, removing deleted records from a set, and the set of the records whose
// keys lie in a key range. Scans read records in runs (TScanRecords) and
// give the table read lock back at regular intervals.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/filters/record_predicate.h"
#include "engine/cursor/filters/scan_cursor.h"
#include "engine/cursor/filters/scan_records.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/navigation/scan_read_ahead.h"
#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/page_format.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Milliseconds of scanning after which a release of the read lock waits
// for a writer's next try before the scan locks again.
constexpr std::uint32_t WriterTurnInterval = 100;

// The read lock of a record scan, given back every
// max(1, n / TableMaxReadLockCount) records read, n the table's physical
// records: the interval follows the table, not the candidates, so that a
// scan of a few candidates holds the lock as long between releases as a
// scan of the whole table does, instead of taking it again for nearly
// every read of the data file. A writer retries its lock at its wait time,
// and the next record read takes the read lock again at once; so once the
// scan has run for WriterTurnInterval, a release also pauses for one
// writer wait, and a long scan cannot starve writers.
class TScanLock {
 public:
  explicit TScanLock(TDataTable& ATable)
      : Table(ATable),
        Interval(std::max<std::int32_t>(
            1, ATable.GetPhysicalRecordsUsed() /
                   std::max<std::int32_t>(1, DataEngine().TableSettings().TableMaxReadLockCount))),
        LastTurn(OSGetTickCount()) {}
  ~TScanLock() {
    try {
      Table.ReadUnlockTable();
    } catch (...) {
      // A scan that fails reports its own error.
    }
  }
  TScanLock(const TScanLock&) = delete;
  TScanLock& operator=(const TScanLock&) = delete;

  // One record read.
  void Step() {
    if (++SinceUnlock < Interval) return;
    SinceUnlock = 0;
    Table.ReadUnlockTable();
    const std::uint32_t Now = OSGetTickCount();
    if (OSCalcElapsedTime(LastTurn, Now) < WriterTurnInterval) return;
    LockPause(DataEngine().TableSettings().TableWriteLockWaitTime + 1u);
    LastTurn = OSGetTickCount();
  }

 private:
  TDataTable& Table;
  std::int32_t Interval;
  std::int32_t SinceUnlock = 0;
  std::uint32_t LastTurn;
};

// Visits every record whose bit is set in Set, in ascending order. The set
// is read a word at a time, so that Visit may clear the bit of the record
// it is given; a search for each next bit cost more than judging a record.
template <typename TVisit>
void ForEachSetRecord(const TRecordsBitmap& Set, TVisit Visit) {
  for (std::int32_t Word = 0; Word < (Set.GetNumOfBits() + 31) / 32; ++Word) {
    for (std::uint32_t Bits = Set.GetBits()[Word]; Bits != 0; Bits &= Bits - 1) {
      const std::int32_t Number = Word * 32 + std::countr_zero(Bits) + 1;
      if (Number > Set.GetNumOfBits()) return;
      Visit(Number);
    }
  }
}

}  // namespace

bool TCursorFilters::EvaluateFilterForRecord(const std::uint8_t* RecordData,
                                             std::int32_t RecordNumber,
                                             pFilterRecordCallback Callback,
                                             std::intptr_t CallbackData, TExpToken* Node,
                                             TRecordsBitmap* Set) {
  bool Passes = false;
  if (Callback != nullptr) {
    Passes = Callback(CallbackData, Table()->GetRecordSize(), RecordData, RecordNumber);
  } else if (Node != nullptr) {
    const std::uint32_t Handle = GetEvaluationHandle();
    const TScanCursor Scan(*this, Handle);
    EvaluateExpressionToken(*Node, const_cast<std::uint8_t*>(RecordData), Handle,
                            EvaluateFilterFieldData, Records.GetLocaleID());
    Passes = !Node->ValueIsNull && Node->ValueData != nullptr &&
             (Node->ValueData[0] != 0 || Node->ValueData[1] != 0);
  }
  if (!Passes && Set != nullptr) Set->ClearBit(RecordNumber);
  return Passes;
}

void TCursorFilters::NavigateNonIndexedRecords(TRecordsBitmap& Set, TExpToken* Node,
                                               pFilterRecordCallback Callback,
                                               std::intptr_t CallbackData, TExpOperator Previous) {
  if (Previous != eoAND) Set.SetBits();
  // A tree of numeric comparisons is judged from the record images without
  // the evaluator (a callback filter has no tree to take apart).
  TDataTable& Data = *Table();
  const TRecordPredicate Predicate =
      Callback == nullptr && Node != nullptr
          ? TRecordPredicate(
                *Node,
                [&Data](std::uint16_t Field) -> const TFieldDefinition* {
                  return Data.GetFieldDefinitionByPos(static_cast<std::int16_t>(Field));
                })
          : TRecordPredicate();
  TScanLock Lock(*Table());
  TScanReadAhead ReadAhead(Navigation, Set);
  TScanRecords Source(Identity, Navigation, Records, ReadAhead, Set.GetTotalBitsSet());
  ForEachSetRecord(Set, [&](std::int32_t Number) {
    // Records judged before another process's change met by a read are
    // judged again by the cursor's next change detection.
    const std::uint8_t* Record = Source.Get(Number);
    if (GetRecordStatus(Record) == RecordStatusDeleted) {
      Set.ClearBit(Number);
    } else if (Predicate.Usable()) {
      if (!Predicate.Accepts(Record)) Set.ClearBit(Number);
    } else {
      try {
        EvaluateFilterForRecord(Record, Number, Callback, CallbackData, Node, &Set);
      } catch (const EVORLEXEngineError& Error) {
        // A record deleted or changed while it was judged is left out.
        if (Error.ErrorCode != VORLEX_KEYORRECDELETED) throw;
        Set.ClearBit(Number);
      }
    }
    Source.Release();
    Lock.Step();
  });
}

void TCursorFilters::NavigateNonDeletedRecords(TRecordsBitmap& Set) {
  TScanLock Lock(*Table());
  TScanReadAhead ReadAhead(Navigation, Set);
  TScanRecords Source(Identity, Navigation, Records, ReadAhead, Set.GetTotalBitsSet());
  ForEachSetRecord(Set, [&](std::int32_t Number) {
    if (GetRecordStatus(Source.Get(Number)) == RecordStatusDeleted) Set.ClearBit(Number);
    Source.Release();
    Lock.Step();
  });
}

void TCursorFilters::NavigateIndexedRecords(const char* Low, const char* High,
                                            TRecordsBitmap& Set) {
  Set.ClearBits();
  const std::uint16_t Length = Tree.GetKeyLength();
  if (Length == 0 || Tree.CompareKeys(Low, High, Length) > 0) return;
  for (;;) {
    THeldPage Held(Tree);
    const TIndexTree::TRootFetch Root = Tree.GetRootPage();
    Held.Page = Root.Page;
    if (Held.Page == nullptr) {
      if (Root.Changed) continue;
      break;  // an empty index
    }
    Held.Slot = 1;
    bool Restart = false;
    for (int Level = 1;; ++Level) {
      Held.Slot = Tree.BeginScan(Held.Page, Low);
      if (IsLeafPage(Held.Page->GetPageType())) break;
      if (Level >= MaxIndexLevels) Identity.RaiseIndexCorrupt();
      const std::int32_t Child = Held.Page->GetRecordNumber(Held.Slot);
      Held.Release();
      Held.Page = Tree.GetPage(Child);
      if (Held.Page == nullptr) {
        Restart = true;
        break;
      }
    }
    // The first key at or above Low may stand on the next leaf.
    if (!Restart && Tree.CompareKeys(Held.Page->GetKey(Held.Slot), Low, Length) < 0) {
      const TStepResult Next = Tree.GotoRightPage(Held);
      if (Next == TStepResult::End) break;
      Restart = Next == TStepResult::Restart;
    }
    if (!Restart) Restart = Tree.FilterSetIndexedBits(Held, &Set, High) == TStepResult::Restart;
    if (!Restart) break;
    Set.ClearBits();
  }
  Table()->ReadUnlockTable();
}

}  // namespace vorlex
