#include "engine/sql/select/select_execution.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/where/where_filters.h"

namespace vorlex {

namespace {

bool PassesScans(TDataQuery& Query) {
  for (TExpToken* Scan : {Query.ScanExpression().get(), Query.TempScanExpression().get()}) {
    if (Scan != nullptr && !EvaluateConditionForRows(Query, *Scan)) return false;
  }
  return true;
}

}  // namespace

void StartSelectExecution(TDataQuery& Query) {
  ResetAllSourceFilters(Query);
  RefreshSourceTables(Query);
  RefreshExtraTables(Query);
  if (Query.Flags().WherePresent) {
    GenerateWherePlan(Query);
    EvaluateWhereExpression(Query, true);
  }
  if (Query.Flags().LiveResult) {
    Query.GetMasterSourceTable()->GetCursor()->SetToBegin();
    return;
  }
  ProcessJoins(Query);
  if (Query.Flags().WherePresent) EvaluateWhereExpression(Query, false);
}

bool ReadSelectRow(TDataQuery& Query, bool First) {
  bool Found = First ? QueryFirstRecordRead(Query) : QueryNextRecordRead(Query);
  while (Found && !PassesScans(Query)) Found = QueryNextRecordRead(Query);
  return Found;
}

}  // namespace vorlex
