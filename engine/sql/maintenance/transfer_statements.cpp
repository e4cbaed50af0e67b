// EXPORT and IMPORT TABLE: the table opened (exclusively only with
// EXCLUSIVE) and a delimited text file written or read over its columns.
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/maintenance/file_columns.h"
#include "engine/sql/maintenance/maintained_table.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/maintenance/pending_operations.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

namespace {

using TTransfer = std::int32_t (*)(TDataQuery&, TDataCursor&, const TFileColumns&);

void RunTransfer(TDataQuery& Query, TTransfer Transfer) {
  const TTargetAccess Access =
      Query.ExportOptions().Exclusive ? TTargetAccess::Exclusive : TTargetAccess::Shared;
  TDataCursor* Cursor = MaintainedTable(Query, Access);
  if (Cursor == nullptr) return;
  TOpenTarget Open(*Cursor);
  const TFileColumns Columns(Query, *Cursor);
  RelayProgress(*Cursor, Query);
  const std::int32_t Rows = Transfer(Query, *Cursor, Columns);
  Open.Close();
  Query.SetRowsAffected(Rows);
}

}  // namespace

void ExecuteExportTableQuery(TDataQuery& Query) {
  RunTransfer(Query, &RunExportTable);
}

void ExecuteImportTableQuery(TDataQuery& Query) {
  RunTransfer(Query, &RunImportTable);
}

}  // namespace vorlex
