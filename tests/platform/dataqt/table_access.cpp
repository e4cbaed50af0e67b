/*
 * Runs a statement through a query object that lives only for the call, or opens a table cursor
 * and hands its ownership to the caller.
 */
#include "tests/platform/dataqt/table_access.h"

#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/statement/query_statement.h"

namespace vorlex::testing {

std::int32_t RunStatement(TDataDirectory* Database, const std::string& Text) {
  TQueryStatement Statement(Database);
  Statement.PrepareStatement(Text, 1, 1);
  std::string Plan;
  Statement.ExecuteStatement({}, {}, Plan);
  return Statement.GetRowsAffected();
}

TDataCursor* OpenTableCursor(TDataDirectory* Database, const std::string& TableName) {
  // Held by a unique_ptr until it is open, so that a throw on the way frees it.
  auto Cursor = std::make_unique<TDataCursor>(Database, false);
  Cursor->SetTableName(TableName);
  Cursor->OpenCursor();
  return Cursor.release();
}

}  // namespace vorlex::testing
