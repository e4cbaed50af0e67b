/*
 * Finds the table a definition statement names and manages the cursor that works on it.
 * AssignTargetTable must run first: it leaves a closed cursor with the query, which TargetTable
 * fetches later. SetTargetAccess then sets the flags, and TOpenTarget opens the cursor with them
 * for one operation.
 */
#include "engine/sql/definitions/target_table.h"

#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/named_database.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TDataCursor& AssignTargetTable(TDataQuery& Query) {
  QueryExecution(Query).FreeResultTable();
  const std::string& Written = Query.Names().TargetTableName;
  // The last separator splits the name, so "a/b/orders" gives the database "a/b" and the table
  // "orders".
  const std::size_t Separator = Written.find_last_of("\\/");
  TDataDirectory* Database = Query.GetDataDirectory();
  TDataDirectory* Opened = nullptr;
  if (Separator != std::string::npos) {
    Opened = OpenResolvedDatabase(Query, ResolveDatabaseName(Query, Written.substr(0, Separator)));
    Database = Opened;
  }
  try {
    Query.CheckResultRights(Database);
    auto Cursor = std::make_unique<TDataCursor>(Database, false);
    Cursor->SetTableName(Separator == std::string::npos ? Written : Written.substr(Separator + 1));
    // From here the query's execution state holds the cursor, along with the database opened for
    // it, which is null when the statement's own database is used.
    QueryExecution(Query).SetResultCursor(Cursor.release(), Opened);
  } catch (...) {
    // Only a database opened by this call is closed on failure; the statement's own directory
    // stays open.
    if (Opened != nullptr) Opened->GetDataSession()->CloseDataDirectory(Opened, false);
    throw;
  }
  return *QueryExecution(Query).GetResultCursor();
}

TDataCursor& TargetTable(TDataQuery& Query) {
  TDataCursor* Cursor = QueryExecution(Query).GetResultCursor();
  if (Cursor == nullptr) Query.ExecuteError("No SQL statement has been prepared");
  return *Cursor;
}

void SetTargetAccess(TDataCursor& Cursor, TTargetAccess Access) {
  TCursorFlags& Flags = Cursor.Flags();
  Flags.IsTemporary = false;
  Flags.IsResultSet = false;
  Flags.Exclusive = Access == TTargetAccess::Exclusive;
}

bool TargetExists(TDataCursor& Cursor) {
  return Cursor.GetDirectory()->DataTableExists(Cursor.GetTableName(), false, false);
}

TOpenTarget::TOpenTarget(TDataCursor& ACursor) : Cursor(ACursor) {
  Cursor.OpenCursor();
}

TOpenTarget::~TOpenTarget() {
  // A destructor must not let an exception out, as that would end the program, above all while
  // another one is unwinding the stack.
  try {
    if (Cursor.GetIsOpen()) Cursor.CloseCursor(false);
  } catch (...) {
    // The operation's own failure, if any, is the one to report.
  }
}

void TOpenTarget::Close() {
  // The check makes the destructor do nothing after a successful Close.
  if (Cursor.GetIsOpen()) Cursor.CloseCursor(false);
}

}  // namespace vorlex
