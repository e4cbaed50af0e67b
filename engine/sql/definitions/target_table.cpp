#include "engine/sql/definitions/target_table.h"

#include "engine/sql/model/data_query.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

TDataCursor& AssignTargetTable(TDataQuery& Query) {
  Query.FreeResultTable();
  const std::string& Name = Query.Names().TargetTableName;
  if (Name.find_first_of("\\/") != std::string::npos) {
    Query.ExecuteError("The table " + Name + " must be a table of the statement's database");
  }
  TDataDirectory* Database = Query.GetDataDirectory();
  Query.CheckResultRights(Database);
  auto Cursor = std::make_unique<TDataCursor>(Database, false);
  Cursor->SetTableName(Name);
  Query.SetResultCursor(Cursor.release(), nullptr);
  return *Query.GetResultCursor();
}

TDataCursor& TargetTable(TDataQuery& Query) {
  TDataCursor* Cursor = Query.GetResultCursor();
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
  try {
    if (Cursor.GetIsOpen()) Cursor.CloseCursor(false);
  } catch (...) {
    // The operation's own failure, if any, is the one to report.
  }
}

void TOpenTarget::Close() {
  if (Cursor.GetIsOpen()) Cursor.CloseCursor(false);
}

}  // namespace vorlex
