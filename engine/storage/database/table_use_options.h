// How a database's table is opened for a use and how that use is given back.
// A use counts as a client use when IsResultSet equals IsSourceTable: an
// ordinary cursor on a table and a result set's own table are client uses,
// a result set's hold on one of its source tables is not.
#pragma once

namespace vorlex {

// Options of TDataDirectory::OpenDataTable; every default is false except
// CheckHeaders.
struct TOpenTableOptions {
  // The table is held by this use alone; an open of a table held by anybody
  // else, or of a table held exclusively, raises an access error.
  bool Exclusive = false;
  // The table is a temporary one (a result set's table, a scratch table).
  bool IsTemporary = false;
  // The use belongs to a result set.
  bool IsResultSet = false;
  // The use is the hold of a result set on one of its source tables.
  bool IsSourceTable = false;
  // The use is not counted: an already registered table is returned as it
  // is, a new one is opened without taking a use.
  bool Uncounted = false;
  // The file headers are checked on open. Default true; a repair open and
  // a field-number-mapping open skip the check.
  bool CheckHeaders = true;
};

// Options of TDataDirectory::CloseDataTable; IsResultSet, IsSourceTable and
// Uncounted must be what the matching open said. Every default is false.
struct TCloseTableOptions {
  // An exclusive temporary table's changes are dropped instead of written.
  bool Discard = false;
  bool IsResultSet = false;
  bool IsSourceTable = false;
  bool Uncounted = false;
};

}  // namespace vorlex
