#include "engine/sql/statement/query_driver.h"

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/sql/changes/data_change_dispatch.h"
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/execution/query_plan.h"
#include "engine/sql/execution/select_flow.h"
#include "engine/sql/execution/transactions.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/select/select_preparation.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/statement/definition_dispatch.h"

namespace vorlex {

void PrepareQuery(TDataQuery& Query) {
  StartPreparation(Query);
  if (PrepareDefinitionQuery(Query)) return;
  for (const auto& Sub : Query.GetSubQueries()) PrepareQuery(*Sub);
  for (const auto& Merged : Query.GetMergeQueries()) PrepareQuery(*Merged);
  if (PrepareDataChangeQuery(Query)) return;
  switch (Query.GetKind()) {
    case skSelect:
      PrepareSelectQuery(Query);
      break;
    default:
      // The other kinds are prepared by their own statements' stages.
      break;
  }
}

bool ExecuteQuery(TDataQuery& Query, TDataCursor*& Result) {
  const std::uint32_t Start = OSGetTickCount();
  TQueryExecution& Execution = QueryExecution(Query);
  // Asked once: a prepared INSERT runs here once per row, mostly without a plan.
  const bool Planned = Query.GetGeneratePlan();
  if (Planned) WritePlanHeader(Query);
  // Two plain loops: the list of both lists cost a prepared INSERT, which
  // has neither, more than the loops themselves.
  for (const auto& Sub : Query.GetSubQueries()) {
    TDataCursor* Ignored = nullptr;
    if (!ExecuteQuery(*Sub, Ignored)) return false;
  }
  for (const auto& Merged : Query.GetMergeQueries()) {
    TDataCursor* Ignored = nullptr;
    if (!ExecuteQuery(*Merged, Ignored)) return false;
  }
  Result = nullptr;
  bool Completed = true;
  // Data changes first: a prepared INSERT runs once per row, and no kind is
  // both a definition and a data change.
  if (!ExecuteDataChangeQuery(Query, Execution) && !ExecuteDefinitionQuery(Query)) {
    switch (Query.GetKind()) {
      case skSelect:
        Completed = ExecuteSelect(Query, Result);
        break;
      case skStartTransaction:
      case skRollback:
      case skCommit:
        ExecuteTransactionQuery(Query);
        break;
      default:
        Query.ExecuteError("Execution of the " + InternalStatementTypeToString(Query.GetKind()) +
                           " SQL statement is not supported");
    }
  }
  const std::uint32_t End = OSGetTickCount();
  Execution.SetExecutionTime(End == Start ? 0 : OSCalcElapsedTime(Start, End) / 1000.0);
  if (Planned) WritePlanFooter(Query);
  return Completed;
}

void SaveResultToTable(TDataQuery& Query, const std::string& DatabaseName,
                       const std::string& TableName, bool ReportProgress) {
  TDataCursor* Result = QueryExecution(Query).GetResultCursor();
  // A live result is the driver table's own cursor: its filters choose the
  // records copied and its field mapping the columns.
  if (Result == nullptr) {
    Query.ExecuteError("Saving the result of the " +
                       InternalStatementTypeToString(Query.GetKind()) +
                       " SQL statement is not supported");
  }
  if (ReportProgress) {
    RelayProgress(*Result, Query);
  } else {
    Result->SetProgressCallback(0, nullptr);
  }
  TTableCopy(*Result).CopyTable(
      {.DestDatabase = DatabaseName, .DestTableName = TableName, .CopyIndexes = true});
}

}  // namespace vorlex
