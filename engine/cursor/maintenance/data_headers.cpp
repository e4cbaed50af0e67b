// The table headers a cursor hands out: the data header of its open or
// closed table, and the open table's index and BLOB headers.
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/tableheaders/closed_data_header.h"
#include "engine/foundation/crypto/data_password.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TTableMaintenance::GetDataHeader(TDataHeader& Header, std::string& Password) {
  // Cleared first, so the early return for an unencrypted table and a failed lookup both leave it
  // empty rather than holding the caller's old text.
  Password.clear();
  if (!Cursor.GetIsOpen()) {
    Header = ClosedTableDataHeader(Cursor.Identity(), Password);
    return;
  }
  TDataTable& Table = *Cursor.GetTable();
  Table.GetDataHeader(Header);
  if (Header.Encrypted == 0) return;
  // The header carries only a digest, so the password text comes from the entry the table finds
  // for it. A null result is no error here: the header is still filled.
  if (const TDataPassword* Known = Table.CheckForDigest(Header.PasswordDigest))
    Password = Known->Password;
}

// While the cursor is closed, Header keeps whatever the caller put in it.
void TTableMaintenance::GetIndexHeader(TIndexHeader& Header) {
  if (Cursor.GetIsOpen()) Cursor.GetTable()->GetIndexHeader(Header);
}

void TTableMaintenance::GetBlobHeader(TBlobHeader& Header) {
  if (Cursor.GetIsOpen()) Cursor.GetTable()->GetBlobHeader(Header);
}

// Needs a cursor with a table, as nothing is tested here. The sizes are passed on as given; the
// rounding to multiples of 8 is done in CreateTable.
void TTableMaintenance::UpdateDataHeader(const TCreateTableOptions& Options) {
  Cursor.GetTable()->UpdateDataHeader(Options.LocaleID, Options.UserMajorVersion,
                                      Options.UserMinorVersion, Options.Encrypted, Options.Password,
                                      Options.Description, Options.IndexPageSize,
                                      Options.BlobBlockSize, Options.LastAutoIncID);
}

}  // namespace vorlex
