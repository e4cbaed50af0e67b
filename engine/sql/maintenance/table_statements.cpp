// EMPTY, DROP and RENAME TABLE and DROP INDEX.
#include "engine/cursor/tableops/table_operations.h"
#include "engine/sql/maintenance/maintained_table.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

void ExecuteEmptyTableQuery(TDataQuery& Query) {
  TDataCursor* Cursor = MaintainedTable(Query, TTargetAccess::Exclusive);
  if (Cursor == nullptr) return;
  TOpenTarget Open(*Cursor);
  // Read while the table is open and still full: after EmptyTable the number of removed records
  // could no longer be had from the cursor. A table of 12 records gives 12 rows affected.
  const std::int32_t Count = Cursor->GetRecordCount();
  TTableMaintenance(*Cursor).EmptyTable();
  // Closing comes before the count is stored, so an error raised by closing leaves rows affected
  // unset.
  Open.Close();
  QueryExecution(Query).SetRowsAffected(Count);
}

void ExecuteDropTableQuery(TDataQuery& Query) {
  TDataCursor* Cursor = MaintainedTable(Query, TTargetAccess::Exclusive);
  if (Cursor == nullptr) return;
  TTableMaintenance(*Cursor).DeleteTable();
}

void ExecuteRenameTableQuery(TDataQuery& Query) {
  TDataCursor* Cursor = MaintainedTable(Query, TTargetAccess::Exclusive);
  if (Cursor == nullptr) return;
  TTableMaintenance(*Cursor).RenameTable(Query.Names().NewTableName);
}

void ExecuteDropIndexQuery(TDataQuery& Query) {
  // Takes the target cursor directly instead of through MaintainedTable, because IF EXISTS here
  // speaks of the index: a missing table does not end the statement quietly.
  TDataCursor& Cursor = TargetTable(Query);
  SetTargetAccess(Cursor, TTargetAccess::Exclusive);
  TOpenTarget Open(Cursor);
  const std::string& Name = Query.Names().IndexName;
  const bool IfExists = Query.TableOptions().IfExists;
  if (SameTextIgnoringCase(Name, "PRIMARY")) {
    // With IF EXISTS an automatic primary index is left alone without an error; without it the
    // deletion is attempted in either case.
    if (!IfExists || !Cursor.GetAutoPrimaryIndex()) TIndexManagement(Cursor).DeleteIndex("");
  } else if (!IfExists || Cursor.Records().IndexExists(Name)) {
    TIndexManagement(Cursor).DeleteIndex(Name);
  }
  Open.Close();
}

}  // namespace vorlex
