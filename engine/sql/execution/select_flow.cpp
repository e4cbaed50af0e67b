#include "engine/sql/execution/select_flow.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/sql/execution/executors.h"
#include "engine/sql/execution/merge.h"
#include "engine/sql/execution/query_plan.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/top_rows.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/select/result_table.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_read_locks.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/where/where_filters.h"
#include "engine/sql/where/where_verification.h"

namespace vorlex {

namespace {

// Filters, costs and the temporary scan expression of the last run go; with
// parameters the conditions are verified again for their new values.
void ResetExecution(TDataQuery& Query) {
  TFilterState& State = QueryExecution(Query).FilterState();
  State.FiltersAdded = false;
  State.FilterCost = 0;
  ResetAllSourceFilters(Query);
  QueryExecution(Query).TempScanExpression().reset();
  // An IN sub-query builds its filter afresh on the first outer row.
  State.SubSelectFilter = nullptr;
  if (Query.GetStatement()->GetParameterCount() > 0) {
    if (PreparedQuery(Query).GetWherePresent()) VerifyWhereExpression(Query, true);
    if (PreparedQuery(Query).ScanExpression() != nullptr) VerifyScanExpression(Query, true);
    for (const auto& Table : PreparedQuery(Query).SourceTables()) VerifyJoins(*Table, true);
  }
  RefreshSourceTables(Query);
  RefreshExtraTables(Query);
}

bool OrderedByDriverIndex(const TDataQuery& Query) {
  return Query.Flags().OrderByPresent && PreparedQuery(Query).Select().LiveOrderBy;
}

void ExecuteLive(TDataQuery& Query) {
  WriteLiveResultPlan(Query);
  if (PreparedQuery(Query).GetWherePresent()) {
    GenerateWherePlan(Query);
    // A live query's conditions all become filters, added in this pass.
    EvaluateWhereExpression(Query, true);
  }
  QueryExecution(Query).GetResultCursor()->SetToBegin();
}

void SelectResultIndex(TDataQuery& Query, TDataCursor& Result) {
  const TQueryFlags& Flags = Query.Flags();
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  const bool SingleRow = Decided.SingleGroupedRow;
  if (Decided.Distinct && !Flags.GroupByPresent && !SingleRow) {
    Result.SetIndexName("Distinct");
  } else if (SingleRow) {
    Result.SetIndexPos(0);
  } else if (Flags.GroupByPresent) {
    // Without a "GroupBy" index the groups are found through the primary
    // index, which then has the group columns as its key.
    if (KeepsGroupIndex(Query)) {
      UseGroupIndex(Query);
    } else {
      Result.SetIndexPos(0);
    }
  } else if (Query.GetSubSelectType() == stSubSelect || Query.GetMergeType() != mtNone) {
    Result.SetIndexPos(255);
  } else {
    Result.SetIndexPos(0);
  }
}

bool RunExecutor(TDataQuery& Query) {
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  if (Decided.SingleGroupedRow) return ExecuteSingleRowSelectQuery(Query);
  if (Query.Flags().GroupByPresent) return ExecuteGroupedSelectQuery(Query);
  if (Decided.Distinct) return ExecuteDistinctSelectQuery(Query);
  return ExecuteSelectQuery(Query);
}

bool ExecuteCanned(TDataQuery& Query, TExecutionReadHold& Hold) {
  const TPreparedQuery& Prepared = PreparedQuery(Query);
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  WriteCannedResultPlan(Query);
  Result.DropAllFilters();
  TTableMaintenance(Result).EmptyTable();
  SelectResultIndex(Query, Result);
  if (Prepared.GetWherePresent()) {
    GenerateWherePlan(Query);
    EvaluateWhereExpression(Query, true);
  }
  if (Prepared.GetJoinsPresent() && !OrderedByDriverIndex(Query)) ProcessJoins(Query);
  if (Prepared.GetWherePresent()) EvaluateWhereExpression(Query, false);
  WriteScanAndJoinPlan(Query);
  const bool Completed = RunExecutor(Query);
  // The merges and the trimming touch the result alone.
  Hold.Locks().Give();
  if (Completed) {
    ExecuteMerge(Query);
    // The statement's row limit caps its own result once it is whole.
    if (Query.GetParentQuery() == nullptr) TrimResultRows(Query, Query.GetMaxRows());
  }
  // The result is read from its beginning: where its cursor stood after
  // the last row stored is of no use, and the refresh would find that row
  // again key by key in the index.
  if (!Result.GetIsRemote()) {
    Result.ResetIndexPosition();
    Result.RefreshCurrentRecord(TReadDirection::None);
  }
  Result.ForceRefresh();
  Result.SetIndexPos(0);
  Result.SetToBegin();
  return Completed;
}

}  // namespace

bool ExecuteSelect(TDataQuery& Query, TDataCursor*& Result) {
  Result = nullptr;
  if (Query.Flags().SelectIdentity) {
    const bool Completed = ExecuteIdentityQuery(Query);
    TQueryExecution& Execution = QueryExecution(Query);
    Result = Execution.GetResultCursor();
    Execution.SetRowsAffected(Result->GetRecordCount());
    Result->SetToBegin();
    return Completed;
  }
  // The source tables stay read-locked from the refresh through the
  // reading of the rows.
  TExecutionReadHold Hold(Query);
  ResetExecution(Query);
  bool Completed = true;
  if (PreparedQuery(Query).Select().LiveResult) {
    ExecuteLive(Query);
  } else {
    Completed = ExecuteCanned(Query, Hold);
  }
  TQueryExecution& Execution = QueryExecution(Query);
  Result = Execution.GetResultCursor();
  Execution.SetRowsAffected(Result->GetRecordCount());
  return Completed;
}

void StartSelectExecution(TDataQuery& Query) {
  const TPreparedQuery& Prepared = PreparedQuery(Query);
  ResetExecution(Query);
  if (Prepared.GetWherePresent()) {
    GenerateWherePlan(Query);
    EvaluateWhereExpression(Query, true);
  }
  if (Prepared.Select().LiveResult) {
    Prepared.GetDriver()->GetCursor()->SetToBegin();
    return;
  }
  ProcessJoins(Query);
  if (Prepared.GetWherePresent()) EvaluateWhereExpression(Query, false);
}

bool ReadSelectRow(TDataQuery& Query, const TRowConditions& Conditions, bool First) {
  TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  bool Found = First ? QueryFirstRecordRead(Query) : Driver->NextRecordRead();
  while (Found && !Conditions.Pass()) Found = Driver->NextRecordRead();
  return Found;
}

}  // namespace vorlex
