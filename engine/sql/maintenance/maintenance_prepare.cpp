// Preparation of the maintenance statements: the cursor on the named table
// and, for EXPORT and IMPORT, the check of the file name the session may
// use.
#include "engine/sql/definitions/target_table.h"
#include "engine/sql/maintenance/maintenance_queries.h"
#include "engine/sql/model/data_query.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

// The name stays as written: the transfer confines it again when it opens
// the file, and a confined name is a path, which a second check refuses.
void PrepareFileTransfer(TDataQuery& Query) {
  TDataCursor& Cursor = AssignTargetTable(Query);
  static_cast<void>(Cursor.GetDirectory()->ConfineFileName(Query.ExportOptions().FileName));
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
