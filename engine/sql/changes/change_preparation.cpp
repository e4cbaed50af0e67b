/*
 * Makes an INSERT, UPDATE or DELETE ready to run through a fixed sequence of calls on the query
 * and its prepared state. INSERT needs its tables, target, columns and values; UPDATE and DELETE
 * share one path that also sets up joins, HAVING and WHERE, and differ there only in UPDATE's
 * check of columns and values. Both paths open the source tables first, since the target and its
 * cursor come from them, and the extra tables last.
 */
#include "engine/sql/changes/change_preparation.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/changes/update_columns.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/select/select_preparation.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/where/where_reduction.h"
#include "engine/sql/where/where_verification.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// A session serving a remote client checks the statement's right on the
// target's database.
void CheckTargetRights(TDataQuery& Query) {
  if (!Query.GetDataSession()->GetIsServer()) return;
  Query.CheckResultRights(PreparedQuery(Query).GetChangeTarget()->GetCursor()->GetDirectory());
}

// What UPDATE and DELETE share: the rows to change are found as a SELECT
// finds its joined rows.
void PrepareChangedRows(TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  TPreparedQuery& Prepared = PreparedQuery(Query);
  OpenSourceTables(Query);
  // Recorded before the joins are flipped and sorted, so the target is the master table as it
  // stood when the tables were opened.
  Prepared.SetChangeTarget(Query.GetMasterSourceTable());
  InitializeSourceRecordBuffers(Query);
  SetupDefaultJoins(Query);
  SetupJoinExpressions(Query);
  FlipRightOuterJoins(Query);
  if (Prepared.GetWherePresent()) ReduceWhereExpression(Query);
  if (Flags.HavingPresent) {
    VerifyHavingExpression(Query, false);
    ReduceHavingExpression(Query);
    VerifyHavingExpression(Query, true);
  }
  SortJoinOrders(Query);
  SetJoinOrders(Query);
  CheckTargetRights(Query);
  ReduceDefaultJoins(Query);
  if (Query.GetKind() == skUpdate) {
    VerifyUpdateFields(Query, TStarColumns::Refused);
    VerifyUpdateValues(Query, TValueCheck::Final);
  }
  if (Prepared.GetWherePresent()) VerifyWhereExpression(Query, true);
  if (Prepared.ScanExpression() != nullptr) VerifyScanExpression(Query, true);
  if (Prepared.GetJoinsPresent()) {
    // The joins of all tables are verified before the first is reduced, so an exception here
    // leaves the second loop unrun.
    for (TSourceTable* Table : Prepared.SourceTables()) VerifyJoins(*Table, true);
    for (TSourceTable* Table : Prepared.SourceTables()) Table->ReduceJoins();
    if (Prepared.GetWherePresent()) ReduceWhereExpression(Query);
  }
  OpenExtraTables(Query);
}

}  // namespace

void PrepareInsertQuery(TDataQuery& Query) {
  OpenSourceTables(Query);
  PreparedQuery(Query).SetChangeTarget(Query.GetMasterSourceTable());
  InitializeSourceRecordBuffers(Query);
  CheckTargetRights(Query);
  // INSERT ... SELECT has its values processed here, ahead of the two checks that follow; a VALUES
  // list goes to them directly.
  if (GetInsertSubSelect(Query) != nullptr) ProcessSubSelectUpdateValues(Query);
  VerifyUpdateFields(Query, TStarColumns::Allowed);
  VerifyUpdateValues(Query, TValueCheck::Final);
  OpenExtraTables(Query);
}

void PrepareUpdateQuery(TDataQuery& Query) {
  PrepareChangedRows(Query);
}

void PrepareDeleteQuery(TDataQuery& Query) {
  PrepareChangedRows(Query);
}

}  // namespace vorlex
