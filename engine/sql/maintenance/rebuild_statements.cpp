// VERIFY, REPAIR, OPTIMIZE and UPGRADE TABLE: the operations that read the
// whole table and may rewrite it, run on the closed, exclusive table.
#include "engine/cursor/copy/table_copy.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/upgrade/table_upgrade.h"
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/maintenance/maintained_table.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

namespace {

// Shared body of VERIFY and REPAIR, which differ only in the mode passed on. The callbacks are
// connected before the operation runs, so that its progress and log lines can reach the query from
// the start.
void RunRepairTable(TDataQuery& Query, TRepairMode Mode) {
  TDataCursor* Cursor = MaintainedTable(Query, TTargetAccess::Exclusive);
  if (Cursor == nullptr) return;
  RelaySteppedProgressAndLog(*Cursor, Query);
  TRepairOptions Options;
  Options.Mode = Mode;
  // The rebuild option counts only in Repair mode; Verify gets false even when the flag is set.
  Options.ForceIndexRebuild =
      Mode == TRepairMode::Repair && Query.TableOptions().RepairForceIndexRebuild;
  TTableRepair(*Cursor).RepairTable(Options);
}

}  // namespace

void ExecuteVerifyTableQuery(TDataQuery& Query) {
  RunRepairTable(Query, TRepairMode::Verify);
}

void ExecuteRepairTableQuery(TDataQuery& Query) {
  RunRepairTable(Query, TRepairMode::Repair);
}

void ExecuteOptimizeTableQuery(TDataQuery& Query) {
  TDataCursor* Cursor = MaintainedTable(Query, TTargetAccess::Exclusive);
  // Null means IF EXISTS was written for a missing table; rows affected is then not set here.
  if (Cursor == nullptr) return;
  RelayProgress(*Cursor, Query);
  TOptimizeOptions Options;
  Options.IndexName = Query.Names().IndexName;
  // The replaced files are kept as a backup unless NOBACKUP was written.
  Options.OldFiles =
      Query.TableOptions().NoBackup ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup;
  // The count is stored only after OptimizeTable returns, so an operation that raises stores none.
  QueryExecution(Query).SetRowsAffected(TTableCopy(*Cursor).OptimizeTable(Options));
}

void ExecuteUpgradeTableQuery(TDataQuery& Query) {
  TDataCursor* Cursor = MaintainedTable(Query, TTargetAccess::Exclusive);
  if (Cursor == nullptr) return;
  RelaySteppedProgressAndLog(*Cursor, Query);
  // These flags ask the upgrade for the progress and log that the relay above has connected.
  TTableUpgrade(*Cursor).UpgradeTable({.WantsProgress = true, .WantsLog = true});
}

}  // namespace vorlex
