/*
 * Passes a query's errors, plan text, progress and session lookups on to its statement, takes
 * ownership of nested queries and checks the right that the statement kind needs.
 */
#include "engine/sql/model/data_query.h"

#include "engine/sql/model/statement_context.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

void TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> Query) {
  FSubQueries.push_back(std::move(Query));
}

void TDataQuery::AddMergeQuery(std::unique_ptr<TDataQuery> Query) {
  FMergeQueries.push_back(std::move(Query));
}

void TDataQuery::ExecuteError(const std::string& Message) const {
  // An implementation of this call must not return: reaching the line below it is undefined
  // behaviour.
  FStatement->ExecuteError(Message);
  // The statement always raises; the compiler cannot see that through the
  // virtual call.
  __builtin_unreachable();
}

void TDataQuery::CheckResultRights(TDataDirectory* Database) const {
  const std::optional<TDatabaseRight> Right = StatementKindRight(FKind);
  // A kind that has no right, a null Database and a Database without a session each end here
  // without a check.
  if (!Right || Database == nullptr || Database->Session == nullptr) return;
  Database->Session->DoCheckRights(Database, static_cast<std::uint8_t>(*Right));
}

void TDataQuery::Plan(const std::string& Text) const {
  FStatement->AppendPlan(Text);
}

TDataSession* TDataQuery::GetDataSession() const {
  return FStatement->GetDataSession();
}

TDataDirectory* TDataQuery::GetDataDirectory() const {
  return FStatement->GetDataDirectory();
}

int TDataQuery::GetProgressPercent() const {
  return FStatement->GetProgressPercent();
}

bool TDataQuery::GetGeneratePlan() const {
  return FStatement->GetGeneratePlan();
}

TSourceTable* TDataQuery::GetMasterSourceTable() const {
  // The list keeps ownership; the pointer is valid only while the table stays in it.
  return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
}

void TDataQuery::FreeResultFields() {
  // A hidden column's AggregateNode may point into a visible column's tree, which is freed first.
  // That holds because destroying a hidden column does not follow this link.
  FreeItemsLastToFirst(FResultFields);
  FreeItemsLastToFirst(FHiddenResultFields);
}

}  // namespace vorlex
