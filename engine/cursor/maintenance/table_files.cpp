// Emptying, deleting and renaming a cursor's table, and the file moves the
// maintenance work uses to keep old files and to move a rebuilt table into
// place.
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/maintenance/text_index_params_hook.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/cursor/tableheaders/closed_data_header.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TTableMaintenance::EmptyTable() {
  Cursor.CheckTransaction();
  Cursor.CheckExclusive();
  Cursor.CheckNotReadOnly();
  if (Cursor.GetIsRemote()) {
    // The server empties its table; the reply puts this cursor where the
    // server's cursor stands.
    RemoteTableRequests(Cursor).EmptyTable(Cursor);
    return;
  }
  // Refused, naming the table, before anything is read to be written back
  // when the emptying could not be journaled.
  Cursor.GetTable()->PrepareJournal();
  KeepTextIndexParams(Cursor);
  Cursor.GetTable()->EmptyTable();
  Cursor.RefreshRangeAndFilters();
  Cursor.SetToBegin();
}

void TTableMaintenance::EmptyIndex() {
  Cursor.GetTable()->EmptyIndex();
}

void TTableMaintenance::DeleteTable() {
  Cursor.CheckTransaction();
  Cursor.CheckNotOpen();
  // A server reads the header (and asks for the password) itself.
  if (Cursor.GetIsRemote()) {
    RemoteTableRequests(Cursor).DeleteTable(Cursor);
    Cursor.GetDirectory()->ReleaseKeptTable(Cursor.GetTableName());
    return;
  }
  std::string Password;
  ReadClosedDataHeader(Cursor.Identity(), Password);
  Cursor.GetDirectory()->DeleteDataTable(Cursor.GetTableName());
}

void TTableMaintenance::RenameTable(const std::string& NewName) {
  Cursor.CheckTransaction();
  Cursor.CheckNotOpen();
  if (Cursor.GetIsRemote()) {
    RemoteTableRequests(Cursor).RenameTable(Cursor, NewName);
    // Objects kept under either name describe what the server no longer holds.
    Cursor.GetDirectory()->ReleaseKeptTable(Cursor.GetTableName());
    Cursor.GetDirectory()->ReleaseKeptTable(NewName);
    return;
  }
  std::string Password;
  ReadClosedDataHeader(Cursor.Identity(), Password);
  Cursor.GetDirectory()->RenameDataTable(Cursor.GetTableName(), nullptr, NewName, false);
}

void TTableMaintenance::InternalBackupTable() {
  Cursor.GetDirectory()->RenameDataTable(Cursor.GetTableName(), nullptr, Cursor.GetTableName(),
                                         true);
}

void TTableMaintenance::InternalRestoreTable(TDataDirectory* Directory, const std::string& Name) {
  Cursor.GetDirectory()->RenameDataTable(Cursor.GetTableName(), Directory, Name, false);
}

}  // namespace vorlex
