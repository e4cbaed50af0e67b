// Preparation of the maintenance statements: the cursor on the named table
// and, for EXPORT and IMPORT, the file name the session may use.
#include "engine/sql/definitions/target_table.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/model/data_query.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

void PrepareFileTransfer(TDataQuery& Query) {
  TDataCursor& Cursor = AssignTargetTable(Query);
  TExportOptions& Options = Query.ExportOptions();
  Options.FileName = Cursor.GetDirectory()->ConfineFileName(Options.FileName);
}

}  // namespace

void PrepareEmptyTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareOptimizeTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareExportTableQuery(TDataQuery& Query) {
  PrepareFileTransfer(Query);
}

void PrepareImportTableQuery(TDataQuery& Query) {
  PrepareFileTransfer(Query);
}

void PrepareVerifyTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareRepairTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareUpgradeTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareDropTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareRenameTableQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

void PrepareDropIndexQuery(TDataQuery& Query) {
  AssignTargetTable(Query);
}

}  // namespace vorlex
