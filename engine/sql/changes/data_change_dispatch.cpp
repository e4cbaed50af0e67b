#include "engine/sql/changes/data_change_dispatch.h"

#include <chrono>

#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/change_preparation.h"
#include "engine/sql/changes/update_columns.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/where/where_filters.h"
#include "engine/sql/where/where_verification.h"

namespace vorlex {

namespace {

bool IsDataChange(TStatementKind Kind) {
  return Kind == skInsert || Kind == skUpdate || Kind == skDelete;
}

// A fresh execution: no filters of the last one, the conditions verified
// again once parameters are bound, the tables re-read.
void StartExecution(TDataQuery& Query) {
  ResetAllSourceFilters(Query);
  if (Query.GetStatement()->GetParameterCount() > 0) {
    if (Query.GetKind() != skDelete) VerifyUpdateValues(Query, TValueCheck::Final);
    if (Query.GetKind() != skInsert) {
      if (Query.Flags().WherePresent) VerifyWhereExpression(Query, true);
      if (Query.ScanExpression() != nullptr) VerifyScanExpression(Query, true);
      if (Query.Flags().JoinsPresent) {
        for (const auto& Table : Query.SourceTables()) Table->VerifyJoins(true);
      }
    }
  }
  // The extra tables are re-read before every change, so that LASTAUTOINC
  // and IDENT_CURRENT see the current value.
  const bool Rows = Query.GetKind() != skInsert || GetInsertSubSelect(Query) != nullptr;
  if (Rows) RefreshSourceTables(Query);
  RefreshExtraTables(Query);
}

}  // namespace

bool PrepareDataChangeQuery(TDataQuery& Query) {
  switch (Query.GetKind()) {
    case skInsert:
      PrepareInsertQuery(Query);
      return true;
    case skUpdate:
      PrepareUpdateQuery(Query);
      return true;
    case skDelete:
      PrepareDeleteQuery(Query);
      return true;
    default:
      return false;
  }
}

bool ExecuteDataChangeQuery(TDataQuery& Query) {
  const TStatementKind Kind = Query.GetKind();
  // A statement parsed without preparation has no target to change.
  if (!IsDataChange(Kind) || Query.GetChangeTarget() == nullptr) return false;
  Query.SetRowsAffected(0);
  const auto Start = std::chrono::steady_clock::now();
  StartExecution(Query);
  switch (Kind) {
    case skInsert:
      if (GetInsertSubSelect(Query) == nullptr) {
        ExecuteInsertQuery(Query);
      } else {
        ExecuteSubSelectInsertQuery(Query);
      }
      break;
    case skUpdate:
      ExecuteUpdateQuery(Query);
      break;
    default:
      ExecuteDeleteQuery(Query);
      break;
  }
  Query.SetExecutionTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  return true;
}

}  // namespace vorlex
