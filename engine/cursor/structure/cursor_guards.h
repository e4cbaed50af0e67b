// The guards every maintenance operation of a cursor calls first: the
// cursor's access mode and open state, and the open transaction of its
// database, which a maintenance operation never runs inside.
#pragma once

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

class TDataDirectory;

// 10253 unless the cursor is exclusive.
void CheckExclusive(const TTableErrorNames& Names, bool Exclusive);
// 11013 when the cursor is read-only.
void CheckNotReadOnly(const TTableErrorNames& Names, bool ReadOnly);
// 10031 when the cursor is open.
void CheckNotOpen(const TTableErrorNames& Names, bool IsOpen);

// What the cursor stands for in an SQL statement.
struct TCursorRole {
  bool IsResultSet = false;
  bool IsSourceTable = false;
};

// Never refuses: an open transaction of Directory is committed first (with
// the server request on a remote database). A result set that is not also a
// source table leaves the transaction alone.
void CheckTransaction(TDataDirectory& Directory, TCursorRole Role);

}  // namespace vorlex
