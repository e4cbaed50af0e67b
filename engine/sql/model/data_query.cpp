#include "engine/sql/model/data_query.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/sql/changes/data_change_dispatch.h"
#include "engine/sql/definitions/definition_dispatch.h"
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/execution/query_plan.h"
#include "engine/sql/execution/select_flow.h"
#include "engine/sql/execution/transactions.h"
#include "engine/sql/select/select_preparation.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TDataQuery::TDataQuery(TQueryStatement* AStatement) : FStatement(AStatement) {}

TDataQuery::~TDataQuery() {
  FreeAll();
}

void TDataQuery::FreeAll() {
  FExportOptions.ColumnNames.reset();
  FTransactionTables.reset();
  FTextIndexOptions.StopWords.clear();
  FreeSourceTables();
  FreeItemsLastToFirst(FExtraTables);
  FTriedDrivers.clear();
  FreeItemsLastToFirst(FJoinExpressions);
  FreeResultTable();
  FreeResultFields();
  FreeItemsLastToFirst(FUpdateFields);
  FreeItemsLastToFirst(FUpdateValues);
  FreeItemsLastToFirst(FCreateFields);
  FreeItemsLastToFirst(FCreateIndexes);
  FTextIndex.reset();
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  FreeItemsLastToFirst(FOrderByFields);
  FreeItemsLastToFirst(FGroupByFields);
  FWhere.reset();
  FHaving.reset();
  FScan.reset();
  FTempScan.reset();
  FreeItemsLastToFirst(FSubQueries);
  FreeItemsLastToFirst(FMergeQueries);
}

void TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> Query) {
  FSubQueries.push_back(std::move(Query));
}

void TDataQuery::AddMergeQuery(std::unique_ptr<TDataQuery> Query) {
  FMergeQueries.push_back(std::move(Query));
}

void TDataQuery::PrepareQuery() {
  if (PrepareDefinitionQuery(*this)) return;
  for (const auto& Query : FSubQueries) Query->PrepareQuery();
  for (const auto& Query : FMergeQueries) Query->PrepareQuery();
  if (PrepareDataChangeQuery(*this)) return;
  switch (FKind) {
    case skSelect:
      PrepareSelectQuery(*this);
      break;
    default:
      // The other kinds are prepared by their own statements' stages.
      break;
  }
}

bool TDataQuery::ExecuteQuery(TDataCursor*& Result) {
  const std::uint32_t Start = OSGetTickCount();
  // Asked once: a prepared INSERT runs here once per row, mostly without a plan.
  const bool Planned = GetGeneratePlan();
  if (Planned) WritePlanHeader(*this);
  // Two plain loops: the list of both lists cost a prepared INSERT, which
  // has neither, more than the loops themselves.
  for (const auto& Query : FSubQueries) {
    TDataCursor* Ignored = nullptr;
    if (!Query->ExecuteQuery(Ignored)) return false;
  }
  for (const auto& Query : FMergeQueries) {
    TDataCursor* Ignored = nullptr;
    if (!Query->ExecuteQuery(Ignored)) return false;
  }
  Result = nullptr;
  bool Completed = true;
  // Data changes first: a prepared INSERT runs once per row, and no kind is
  // both a definition and a data change.
  if (!ExecuteDataChangeQuery(*this) && !ExecuteDefinitionQuery(*this)) {
    switch (FKind) {
      case skSelect:
        Completed = ExecuteSelect(*this, Result);
        break;
      case skStartTransaction:
      case skRollback:
      case skCommit:
        ExecuteTransactionQuery(*this);
        break;
      default:
        ExecuteError("Execution of the " + InternalStatementTypeToString(FKind) +
                     " SQL statement is not supported");
    }
  }
  const std::uint32_t End = OSGetTickCount();
  FExecutionTime = End == Start ? 0 : OSCalcElapsedTime(Start, End) / 1000.0;
  if (Planned) WritePlanFooter(*this);
  return Completed;
}

void TDataQuery::ExecuteError(const std::string& Message) const {
  FStatement->ExecuteError(Message);
}

void TDataQuery::CheckResultRights(TDataDirectory* Database) const {
  const std::optional<TDatabaseRight> Right = StatementKindRight(FKind);
  if (!Right || Database == nullptr || Database->Session == nullptr) return;
  Database->Session->DoCheckRights(Database, static_cast<std::uint8_t>(*Right));
}

void TDataQuery::Plan(const std::string& Text) const {
  FStatement->AppendPlan(Text);
}

void TDataQuery::SaveResultToTable(const std::string& DatabaseName, const std::string& TableName,
                                   bool ReportProgress) {
  // A live result is the driver table's own cursor: its filters choose the
  // records copied and its field mapping the columns.
  if (FResultCursor == nullptr) {
    ExecuteError("Saving the result of the " + InternalStatementTypeToString(FKind) +
                 " SQL statement is not supported");
  }
  if (ReportProgress) {
    RelayProgress(*FResultCursor, *this);
  } else {
    FResultCursor->SetProgressCallback(0, nullptr);
  }
  TTableCopy(*FResultCursor)
      .CopyTable({.DestDatabase = DatabaseName, .DestTableName = TableName, .CopyIndexes = true});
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
  return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
}

void TDataQuery::SetResultCursor(TDataCursor* Cursor, TDataDirectory* Database) {
  FreeResultTable();
  FResultCursor = Cursor;
  FResultDatabase = Database;
}

void TDataQuery::FreeResultTable() {
  if (FResultCursor != nullptr && !FFlags.ResultBorrowed) delete FResultCursor;
  FResultCursor = nullptr;
  if (FResultDatabase != nullptr) {
    TDataDirectory* Database = FResultDatabase;
    FResultDatabase = nullptr;
    if (Database->Session != nullptr) Database->Session->CloseDataDirectory(Database, false);
  }
}

void TDataQuery::FreeSourceTables() {
  // A join drops its filter from its target's cursor: joins go before tables.
  for (auto It = FSourceTables.rbegin(); It != FSourceTables.rend(); ++It) (*It)->FreeJoins();
  FreeItemsLastToFirst(FSourceTables);
}

void TDataQuery::FreeResultFields() {
  FreeItemsLastToFirst(FResultFields);
  FreeItemsLastToFirst(FHiddenResultFields);
}

void TDataQuery::FreeFieldDefinitions() {
  FreeItemsLastToFirst(FFieldDefinitions);
}

void TDataQuery::FreeIndexDefinitions() {
  for (auto It = FIndexDefinitions.rbegin(); It != FIndexDefinitions.rend(); ++It) It->reset();
  FSecondaryIndexCount = 0;
}

}  // namespace vorlex
