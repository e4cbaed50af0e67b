#include "engine/sql/execution/reading_loop.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/storage/lockfile/lock_retry.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/result_rows.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"

namespace vorlex {

namespace {

// Milliseconds of reading after which giving the locks back also waits one
// writer retry, so that a long read cannot starve writers.
constexpr std::uint32_t WriterTurnInterval = 100;

// The read locks of the source tables, held by the reading loop across a
// batch of joined rows: each row read would otherwise take and give back
// its table's lock and look for other sessions' changes on its own. The
// locks are given back every max(1, Records / TableMaxReadLockCount) rows
// and before progress is reported, so that other sessions write between
// batches as they do between single reads; the next read after a batch
// takes the lock again and sees their changes.
class TSourceReadLocks {
 public:
  TSourceReadLocks(TDataQuery& AQuery, std::int32_t Records)
      : Query(AQuery),
        Interval(std::max<std::int32_t>(
            1, Records / std::max<std::int32_t>(1, DataEngine().TableMaxReadLockCount))),
        LastTurn(OSGetTickCount()) {}
  ~TSourceReadLocks() {
    try {
      Release();
    } catch (...) {
      // The read's own outcome is the one to report.
    }
  }
  TSourceReadLocks(const TSourceReadLocks&) = delete;
  TSourceReadLocks& operator=(const TSourceReadLocks&) = delete;

  // Holds every source table's read lock unless they are held.
  void Take() {
    if (!Held.empty()) return;
    for (const auto& Table : Query.SourceTables()) {
      TDataCursor* Cursor = Table->GetCursor();
      if (Cursor == nullptr) continue;
      Cursor->ReadLockTable();
      Held.push_back(Cursor);
    }
  }

  // One row read: the locks go back at the end of a batch (and are taken
  // again for the next read).
  void Step() {
    if (++SinceTake < Interval) return;
    Release();
    const std::uint32_t Now = OSGetTickCount();
    if (OSCalcElapsedTime(LastTurn, Now) >= WriterTurnInterval) {
      LockPause(DataEngine().TableWriteLockWaitTime + 1u);
      LastTurn = OSGetTickCount();
    }
    Take();
  }

  void Release() {
    SinceTake = 0;
    while (!Held.empty()) {
      TDataCursor* Cursor = Held.back();
      Held.pop_back();
      Cursor->ReadUnlockTable();
    }
  }

 private:
  TDataQuery& Query;
  std::int32_t Interval;
  std::int32_t SinceTake = 0;
  std::uint32_t LastTurn;
  std::vector<TDataCursor*> Held;
};

bool IsStatementQuery(const TDataQuery& Query) {
  return Query.GetParentQuery() == nullptr && Query.GetMergeType() == mtNone &&
         Query.GetSubSelectType() == stNone;
}

bool Grouped(const TDataQuery& Query) {
  return Query.Flags().GroupByPresent || Query.Flags().SingleGroupedRow;
}

}  // namespace

bool PassesScanExpressions(TDataQuery& Query) {
  for (TExpToken* Scan : {Query.ScanExpression().get(), Query.TempScanExpression().get()}) {
    if (Scan != nullptr && !EvaluateConditionForRows(Query, *Scan)) return false;
  }
  return true;
}

bool ReadsInResultOrder(const TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  return !Flags.OrderByPresent || Flags.OrderByIsImplicit || Flags.LiveOrderBy;
}

bool HitMaxRows(TDataQuery& Query, std::int32_t Rows) {
  const TQueryFlags& Flags = Query.Flags();
  // The statement's row limit cuts only the statement's own result rows:
  // grouped rows need every source row, and sub-queries and merged queries
  // feed other results.
  const std::int32_t MaxRows = Query.GetMaxRows();
  if (MaxRows >= 0 && Rows >= MaxRows && IsStatementQuery(Query) && !Grouped(Query) &&
      Query.GetMergeQueries().empty()) {
    return true;
  }
  const std::int32_t Top = Query.GetTopValue();
  if (Top < 0 || !Query.GetMergeQueries().empty() || Flags.HavingPresent || Grouped(Query)) {
    return false;
  }
  // DISTINCT counts distinct rows only, so it may stop early only when the
  // rows come in result order from an index.
  if (Flags.Distinct && !(Flags.OrderByPresent && Flags.LiveOrderBy)) return false;
  return ReadsInResultOrder(Query) && Rows >= Top;
}

bool RunReadingLoop(TSelectRun& Run, const TStoreRow& Store) {
  TDataQuery& Query = Run.Query();
  TDataCursor& Result = Run.Result();
  TSourceTable& Driver = *Query.GetMasterSourceTable();
  TDataCursor& DriverCursor = *Driver.GetCursor();
  const std::int32_t Count = DriverCursor.GetRecordCount();
  const int Step = Query.GetProgressPercent();
  std::int32_t LastRecord = -1;
  std::int32_t RowIndex = 0;
  const bool Expressions = Query.Flags().ExpressionColumnsPresent;
  if (HitMaxRows(Query, Run.GetRows())) {
    Run.ReportDone();
    return true;
  }
  // Batches follow the driver table's size, as the record scans of filters
  // do, not the rows the WHERE filters leave.
  TSourceReadLocks Locks(Query, DriverCursor.GetTotalRecordCount());
  Locks.Take();
  for (bool Found = QueryFirstRecordRead(Query); Found;
       Locks.Step(), Found = QueryNextRecordRead(Query)) {
    const std::int32_t Physical = DriverCursor.GetPhysicalRecordNumber();
    if (Physical != LastRecord) {
      LastRecord = Physical;
      ++RowIndex;
      if (Count > 0) {
        const auto Percent =
            static_cast<std::int32_t>(static_cast<std::int64_t>(RowIndex) * 100 / Count);
        if (Percent >= Run.GetLastPercent() + Step && Percent <= 100) {
          // The caller's callback runs with no source table locked.
          Locks.Release();
          if (Run.ReportProgress(static_cast<std::uint16_t>(Percent))) break;
          Locks.Take();
        }
      }
    }
    if (PassesScanExpressions(Query)) {
      std::uint8_t* Row = Run.Row();
      Result.InitRecord(Row);
      PopulateResultRecord(Query, Row);
      if (Expressions) EvaluateResultFields(Query, Row);
      if (Store(Row)) Run.CountRow();
      if (HitMaxRows(Query, Run.GetRows())) {
        FreeSourceBlobs(Query);
        break;
      }
    }
    FreeSourceBlobs(Query);
  }
  Locks.Release();
  Run.ReportDone();
  return !Run.GetAborted();
}

}  // namespace vorlex
