// The table maintenance statements: EMPTY, OPTIMIZE, EXPORT, IMPORT,
// VERIFY, REPAIR, UPGRADE, DROP and RENAME TABLE and DROP INDEX. Each is a
// thin layer over one table operation of the cursor: preparation makes the
// closed cursor on the named table (EXPORT and IMPORT also settle the file
// name), execution decides how the table opens, honours IF EXISTS (a
// missing table makes the statement do nothing), connects the statement's
// callbacks and sets rows affected. The operations' own errors pass
// unchanged; a table execution opens is closed on every exit.
#pragma once

namespace vorlex {

class TDataQuery;

// Preparation. EXPORT and IMPORT on a server session keep their file inside
// the database's directory: an absolute name, ".." or a name resolving
// outside it raises 11013 before any file is opened.
void PrepareEmptyTableQuery(TDataQuery& Query);
void PrepareOptimizeTableQuery(TDataQuery& Query);
void PrepareExportTableQuery(TDataQuery& Query);
void PrepareImportTableQuery(TDataQuery& Query);
void PrepareVerifyTableQuery(TDataQuery& Query);
void PrepareRepairTableQuery(TDataQuery& Query);
void PrepareUpgradeTableQuery(TDataQuery& Query);
void PrepareDropTableQuery(TDataQuery& Query);
void PrepareRenameTableQuery(TDataQuery& Query);
void PrepareDropIndexQuery(TDataQuery& Query);

// Execution. The table is used exclusively, except by EXPORT and IMPORT
// without EXCLUSIVE.
// EMPTY: rows affected = the records the table held.
void ExecuteEmptyTableQuery(TDataQuery& Query);
// OPTIMIZE (the ON index, NOBACKUP; progress): rows affected as the
// operation reports.
void ExecuteOptimizeTableQuery(TDataQuery& Query);
// EXPORT and IMPORT (progress): the COLUMNS list, or every column in field
// order; rows affected = the records the operation reports. An unknown
// column raises the cursor's invalid-field error before any file opens.
void ExecuteExportTableQuery(TDataQuery& Query);
void ExecuteImportTableQuery(TDataQuery& Query);
// VERIFY and REPAIR (FORCEINDEXREBUILD) and UPGRADE: stepped progress and
// log lines; rows affected not set.
void ExecuteVerifyTableQuery(TDataQuery& Query);
void ExecuteRepairTableQuery(TDataQuery& Query);
void ExecuteUpgradeTableQuery(TDataQuery& Query);
void ExecuteDropTableQuery(TDataQuery& Query);
void ExecuteRenameTableQuery(TDataQuery& Query);
// DROP INDEX t.PRIMARY deletes the primary index (with IF EXISTS only when
// it is not the automatic one); any other name deletes that index (with IF
// EXISTS only when it exists). The table is opened without the IF EXISTS
// test of the table.
void ExecuteDropIndexQuery(TDataQuery& Query);

}  // namespace vorlex
