// TTableMaintenance: the table-level definition work a cursor is the entry
// point for. It creates a table from field and index definitions (using the
// cursor only as a vehicle: closed before and after), empties an open
// table or only its index file, deletes and renames a closed table after
// reading its data header, and offers the maintenance work the file moves
// of a rebuilt table (old files kept under the backup extensions, a new
// table moved into place). It also hands out the table's headers: the data
// header of an open or closed table (older headers converted) and the open
// table's index and BLOB headers. On a remote database, create, empty,
// delete and rename are each one request to the server, which does the file
// work (see remote_tables.h). It keeps no state of its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/structure/structure_errors.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_header.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;

class TTableMaintenance {
 public:
  explicit TTableMaintenance(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTableMaintenance(const TTableMaintenance&) = delete;
  TTableMaintenance& operator=(const TTableMaintenance&) = delete;

  // Makes the cursor's table: a closed, exclusive, writable cursor; an open
  // transaction is committed first. Fields and Indexes (slot 0 the primary
  // index, 1..IndexCount secondary, 31 full text) are checked and
  // normalised in place. 13060 for an existing table unless Request says
  // Replace; the cursor is closed again afterwards, also on failure.
  void CreateTable(TCreateTableRequest Request, std::uint16_t FieldCount,
                   TFieldDefinition* const* Fields, std::uint8_t IndexCount, TIndexSlots Indexes);
  // Empties the open, exclusive, writable cursor's table (full-text
  // parameters kept) and moves it to the first position.
  void EmptyTable();
  // Clears the open table's index file (before indexes are rebuilt).
  void EmptyIndex();
  // Delete and rename a closed cursor's table (10031 when open) after
  // GetDataHeader accepted it (12036 for a foreign file, 10498 for an
  // encrypted table whose password the session lacks).
  void DeleteTable();
  void RenameTable(const std::string& NewName);
  // File moves for the maintenance work, local and unchecked: the cursor's
  // table files renamed to the backup extensions (older backups replaced),
  // or into Directory under Name with the table extensions.
  void InternalBackupTable();
  void InternalRestoreTable(TDataDirectory* Directory, const std::string& Name);

  // The data header of the open table, or read from the closed table's
  // data file (older layouts converted); Password is the table's password
  // when the session holds it (else empty). A closed table raises 12036 for
  // a foreign file and 10498 for an encrypted table whose password the
  // session neither holds nor is given by its password callback.
  void GetDataHeader(TDataHeader& Header, std::string& Password);
  // The open table's index and BLOB headers; nothing while closed (and
  // the BLOB header only with BLOB fields).
  void GetIndexHeader(TIndexHeader& Header);
  void GetBlobHeader(TBlobHeader& Header);
  // Rewrites the open table's header settings (see TDataTable).
  void UpdateDataHeader(const TCreateTableOptions& Options);

 private:
  TDataCursor& Cursor;
};

}  // namespace vorlex
