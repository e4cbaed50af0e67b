/*
 * Routes a definition or maintenance statement to the prepare and execute functions of its kind.
 * Both entry points look the pair up in StepsOf; a kind without a case there yields null steps, so
 * they return false without running anything and the caller can try another route. Execution also
 * resets the row count and records the elapsed time.
 */
#include "engine/sql/statement/definition_dispatch.h"

#include <chrono>

#include "engine/sql/definitions/definition_queries.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

namespace {

using TStep = void (*)(TDataQuery&);

struct TDefinitionSteps {
  TStep Prepare = nullptr;
  TStep Execute = nullptr;
};

TDefinitionSteps StepsOf(TStatementKind Kind) {
  switch (Kind) {
    case skCreateTable:
      return {&PrepareCreateTableQuery, &ExecuteCreateTableQuery};
    case skAlterTable:
      return {&PrepareAlterTableQuery, &ExecuteAlterTableQuery};
    case skCreateIndex:
      return {&PrepareCreateIndexQuery, &ExecuteCreateIndexQuery};
    case skEmptyTable:
      return {&PrepareEmptyTableQuery, &ExecuteEmptyTableQuery};
    case skOptimizeTable:
      return {&PrepareOptimizeTableQuery, &ExecuteOptimizeTableQuery};
    case skExportTable:
      return {&PrepareExportTableQuery, &ExecuteExportTableQuery};
    case skImportTable:
      return {&PrepareImportTableQuery, &ExecuteImportTableQuery};
    case skVerifyTable:
      return {&PrepareVerifyTableQuery, &ExecuteVerifyTableQuery};
    case skRepairTable:
      return {&PrepareRepairTableQuery, &ExecuteRepairTableQuery};
    case skUpgradeTable:
      return {&PrepareUpgradeTableQuery, &ExecuteUpgradeTableQuery};
    case skDropTable:
      return {&PrepareDropTableQuery, &ExecuteDropTableQuery};
    case skRenameTable:
      return {&PrepareRenameTableQuery, &ExecuteRenameTableQuery};
    case skDropIndex:
      return {&PrepareDropIndexQuery, &ExecuteDropIndexQuery};
    // Both pointers stay null through the member defaults, which tells the callers that the kind
    // is not handled here.
    default:
      return {};
  }
}

}  // namespace

bool PrepareDefinitionQuery(TDataQuery& Query) {
  const TDefinitionSteps Steps = StepsOf(Query.GetKind());
  if (Steps.Prepare == nullptr) return false;
  Steps.Prepare(Query);
  return true;
}

bool ExecuteDefinitionQuery(TDataQuery& Query) {
  const TDefinitionSteps Steps = StepsOf(Query.GetKind());
  if (Steps.Execute == nullptr) return false;
  TQueryExecution& Execution = QueryExecution(Query);
  // Reset before the step runs, so a count that the step sets itself is kept.
  Execution.SetRowsAffected(0);
  const auto Start = std::chrono::steady_clock::now();
  Steps.Execute(Query);
  // Stored in seconds with fractions, so a run of 250 ms gives 0.25. If the step throws, this line
  // is not reached and the time stored earlier stays.
  Execution.SetExecutionTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  return true;
}

}  // namespace vorlex
