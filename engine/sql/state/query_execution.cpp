/*
 * Ends the life of a query's result when it is replaced, freed on request or dropped with the
 * execution state.
 */
#include "engine/sql/state/query_execution.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TQueryExecution::~TQueryExecution() {
  FreeResultTable();
}

void TQueryExecution::SetResultCursor(TDataCursor* Cursor, TDataDirectory* Database) {
  FreeResultTable();
  FResultCursor = Cursor;
  FResultDatabase = Database;
}

void TQueryExecution::FreeResultTable() {
  // The cursor goes first, while the database opened for it is still open; a borrowed cursor is
  // only forgotten, since it belongs to the driver table.
  if (FResultCursor != nullptr && !FResultBorrowed) delete FResultCursor;
  FResultCursor = nullptr;
  if (FResultDatabase != nullptr) {
    TDataDirectory* Database = FResultDatabase;
    FResultDatabase = nullptr;
    if (Database->Session != nullptr) Database->Session->CloseDataDirectory(Database, false);
  }
}

TQueryExecution& QueryExecution(const TDataQuery& Query) {
  return Query.GetStatement()->ExecutionOf(Query);
}

}  // namespace vorlex
