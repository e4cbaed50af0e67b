#include "engine/sql/changes/data_change_dispatch.h"

#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/change_preparation.h"
#include "engine/sql/changes/update_columns.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/where/where_filters.h"
#include "engine/sql/where/where_verification.h"

namespace vorlex {

namespace {

bool IsDataChange(TStatementKind Kind) {
  return Kind == skInsert || Kind == skUpdate || Kind == skDelete;
}

// A fresh execution: no filters of the last one, the conditions verified
// again once parameters are bound, the tables re-read. An INSERT of values
// reads no rows, so it never filters its target: it has none to drop.
void StartExecution(TDataQuery& Query, const TDataQuery* SubSelect) {
  const bool Rows = Query.GetKind() != skInsert || SubSelect != nullptr;
  if (Rows) ResetAllSourceFilters(Query);
  const TStatementContext& Statement = *Query.GetStatement();
  if (Statement.GetParameterCount() > 0) {
    // Values bound again in the shapes that passed need no call at all: a
    // prepared INSERT comes here once per row.
    if (Query.GetKind() != skDelete && !Statement.GetBoundValuesVerified())
      VerifyUpdateValues(Query, TValueCheck::Final);
    if (Query.GetKind() != skInsert) {
      if (PreparedQuery(Query).GetWherePresent()) VerifyWhereExpression(Query, true);
      if (PreparedQuery(Query).ScanExpression() != nullptr) VerifyScanExpression(Query, true);
      if (PreparedQuery(Query).GetJoinsPresent()) {
        for (const auto& Table : PreparedQuery(Query).SourceTables()) VerifyJoins(*Table, true);
      }
    }
  }
  // The extra tables are re-read before every change, so that LASTAUTOINC
  // and IDENT_CURRENT see the current value.
  if (Rows) RefreshSourceTables(Query);
  if (!Query.ExtraTables().empty()) RefreshExtraTables(Query);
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

bool ExecuteDataChangeQuery(TDataQuery& Query, TQueryExecution& Execution) {
  const TStatementKind Kind = Query.GetKind();
  // A statement parsed without preparation has no target to change.
  if (!IsDataChange(Kind)) return false;
  const TPreparedQuery& Prepared = PreparedQuery(Query);
  if (Prepared.GetChangeTarget() == nullptr) return false;
  Execution.SetRowsAffected(0);
  // Only an INSERT has a sub-select of its rows; found once per execution,
  // and not looked for among no sub-queries at all (an INSERT of values).
  const TDataQuery* SubSelect =
      Kind == skInsert && !Query.GetSubQueries().empty() ? GetInsertSubSelect(Query) : nullptr;
  StartExecution(Query, SubSelect);
  switch (Kind) {
    case skInsert:
      if (SubSelect == nullptr) {
        ExecuteInsertQuery(Query, Prepared, Execution);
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
  // The execution time is the query's own measure around this dispatch.
  return true;
}

}  // namespace vorlex
