#include "engine/sql/execution/reading_loop.h"

#include <optional>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/result_rows.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_read_locks.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

namespace {

bool IsStatementQuery(const TDataQuery& Query) {
  return Query.GetParentQuery() == nullptr && Query.GetMergeType() == mtNone &&
         Query.GetSubSelectType() == stNone;
}

bool Grouped(const TDataQuery& Query, const TSelectDecisions& Decided) {
  return Query.Flags().GroupByPresent || Decided.SingleGroupedRow;
}

}  // namespace

bool ReadsInResultOrder(const TDataQuery& Query, const TSelectDecisions& Decided) {
  const TQueryFlags& Flags = Query.Flags();
  return !Flags.OrderByPresent || Flags.OrderByIsImplicit || Decided.LiveOrderBy;
}

bool HitMaxRows(TDataQuery& Query, const TSelectDecisions& Decided, std::int32_t Rows) {
  const TQueryFlags& Flags = Query.Flags();
  // The statement's row limit cuts only the statement's own result rows:
  // grouped rows need every source row, and sub-queries and merged queries
  // feed other results.
  const std::int32_t MaxRows = Query.GetMaxRows();
  if (MaxRows >= 0 && Rows >= MaxRows && IsStatementQuery(Query) && !Grouped(Query, Decided) &&
      Query.GetMergeQueries().empty()) {
    return true;
  }
  const std::int32_t Top = Query.GetTopValue();
  if (Top < 0 || !Query.GetMergeQueries().empty() || Flags.HavingPresent ||
      Grouped(Query, Decided)) {
    return false;
  }
  // DISTINCT counts distinct rows only, so it may stop early only when the
  // rows come in result order from an index.
  if (Decided.Distinct && !(Flags.OrderByPresent && Decided.LiveOrderBy)) return false;
  return ReadsInResultOrder(Query, Decided) && Rows >= Top;
}

bool RunReadingLoop(TSelectRun& Run, const TStoreRow& Store) {
  TDataQuery& Query = Run.Query();
  const TSelectDecisions& Decided = Run.Prepared().Select();
  TDataCursor& Result = Run.Result();
  TSourceTable& Driver = *PreparedQuery(Query).GetDriver();
  TDataCursor& DriverCursor = *Driver.GetCursor();
  const std::int32_t Count = DriverCursor.GetRecordCount();
  const int Step = Query.GetProgressPercent();
  std::int32_t LastRecord = -1;
  std::int32_t RowIndex = 0;
  const bool Expressions = Query.Flags().ExpressionColumnsPresent;
  if (HitMaxRows(Query, Decided, Run.GetRows())) {
    Run.ReportDone();
    return true;
  }
  // The execution's hold when it has one, else one of the loop's own.
  TSourceReadLocks* Shared = TSourceReadLocks::ExecutionHold(Query);
  std::optional<TSourceReadLocks> Own;
  if (Shared == nullptr) {
    Own.emplace(Query);
  } else {
    Shared->Take();
  }
  TSourceReadLocks* Locks = Shared != nullptr ? Shared : &*Own;
  const TResultFiller Filler(Query);
  const TRowConditions Conditions(Query);
  for (bool Found = QueryFirstRecordRead(Query); Found; Found = Driver.NextRecordRead()) {
    const std::int32_t Physical = DriverCursor.GetPhysicalRecordNumber();
    if (Physical != LastRecord) {
      LastRecord = Physical;
      ++RowIndex;
      Locks->Step();
      if (Count > 0) {
        const auto Percent =
            static_cast<std::int32_t>(static_cast<std::int64_t>(RowIndex) * 100 / Count);
        if (Percent >= Run.GetLastPercent() + Step && Percent <= 100) {
          // The caller's callback runs with no source table locked; without
          // one there is nothing to give the locks back for.
          const bool Callback = Run.HasProgressCallback();
          if (Callback) Locks->Give();
          if (Run.ReportProgress(static_cast<std::uint16_t>(Percent))) break;
          if (Callback) Locks->Take();
        }
      }
    }
    if (Conditions.Pass()) {
      std::uint8_t* Row = Run.Row();
      Result.InitRecord(Row);
      Filler.Fill(Row);
      if (Expressions) EvaluateResultFields(Query, Result, Row);
      if (Store(Row)) Run.CountRow();
      if (HitMaxRows(Query, Decided, Run.GetRows())) {
        FreeSourceBlobs(Query, Decided);
        break;
      }
    }
    FreeSourceBlobs(Query, Decided);
  }
  // Progress 100 reaches the caller with no source table locked.
  Locks->Give();
  Run.ReportDone();
  return !Run.GetAborted();
}

}  // namespace vorlex
