/*
 * Answers each of the four table operations with a not-supported error that names the operation,
 * the target table and the statement kind, leaving the cursor and columns untouched.
 */
#include "engine/sql/maintenance/pending_operations.h"

#include <string>

#include "engine/sql/maintenance/file_columns.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

namespace {

// Being noreturn, it lets the callers that declare a result end without a return statement. For a
// table named Orders, the message of RunOptimizeTable begins "Optimizing the table Orders in the
// ".
[[noreturn]] void NotSupported(TDataQuery& Query, const std::string& Operation) {
  Query.ExecuteError(Operation + " the table " + Query.Names().TargetTableName + " in the " +
                     InternalStatementTypeToString(Query.GetKind()) +
                     " SQL statement is not supported");
}

}  // namespace

std::int32_t RunOptimizeTable(TDataQuery& Query, TDataCursor& Cursor) {
  static_cast<void>(Cursor);
  NotSupported(Query, "Optimizing");
}

void RunUpgradeTable(TDataQuery& Query, TDataCursor& Cursor) {
  static_cast<void>(Cursor);
  NotSupported(Query, "Upgrading");
}

std::int32_t RunExportTable(TDataQuery& Query, TDataCursor& Cursor, const TFileColumns& Columns) {
  static_cast<void>(Cursor);
  static_cast<void>(Columns);
  NotSupported(Query, "Exporting");
}

std::int32_t RunImportTable(TDataQuery& Query, TDataCursor& Cursor, const TFileColumns& Columns) {
  static_cast<void>(Cursor);
  static_cast<void>(Columns);
  NotSupported(Query, "Importing");
}

}  // namespace vorlex
