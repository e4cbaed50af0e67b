// EXPORT and IMPORT TABLE: the table opened (exclusively only with
// EXCLUSIVE) and a delimited text file written or read over its columns.
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/maintenance/file_columns.h"
#include "engine/sql/maintenance/maintained_table.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

namespace {

enum class TTransferDirection : bool { Export, Import };

// Shared body of both directions: open the table, resolve the columns, connect progress, move the
// rows, close, then store the count. Only the final call on the text file depends on Direction.
void RunTransfer(TDataQuery& Query, TTransferDirection Direction) {
  const TExportOptions& File = Query.ExportOptions();
  TDataCursor* Cursor =
      MaintainedTable(Query, File.Exclusive ? TTargetAccess::Exclusive : TTargetAccess::Shared);
  if (Cursor == nullptr) return;
  // The guard must exist before the columns are resolved, since FileColumnNames needs an open
  // cursor; it also closes the table if a later step raises.
  TOpenTarget Open(*Cursor);
  TTextFileOptions Options;
  // Resolved before the file name is used, so an unknown column raises while the file is still
  // untouched.
  Options.FieldNames = FileColumnNames(Query, *Cursor);
  Options.Delimiter = File.Delimiter;
  Options.DateFormat = File.DateFormat;
  Options.TimeFormat = File.TimeFormat;
  Options.DecimalSeparator = File.DecimalSeparator;
  Options.Headers = File.WithHeaders;
  Options.WantsProgress = true;
  RelayProgress(*Cursor, Query);
  const std::int32_t Rows = Direction == TTransferDirection::Export
                                ? TTextImportExport(*Cursor).ExportTable(File.FileName, Options)
                                : TTextImportExport(*Cursor).ImportTable(File.FileName, Options);
  Open.Close();
  // Reached only when both the transfer and the closing succeeded; a transfer of 500 records that
  // then fails to close stores no count.
  QueryExecution(Query).SetRowsAffected(Rows);
}

}  // namespace

void ExecuteExportTableQuery(TDataQuery& Query) {
  RunTransfer(Query, TTransferDirection::Export);
}

void ExecuteImportTableQuery(TDataQuery& Query) {
  RunTransfer(Query, TTransferDirection::Import);
}

}  // namespace vorlex
