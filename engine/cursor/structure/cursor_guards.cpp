/*
 * Turns the preconditions of maintenance operations into structure errors: three guards test a
 * flag the caller passes in and raise when it is wrong, while the transaction guard delegates to
 * the directory unless the cursor's role exempts it.
 */
#include "engine/cursor/structure/cursor_guards.h"

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

void CheckExclusive(const TTableErrorNames& Names, bool Exclusive) {
  if (!Exclusive) RaiseStructureError(VORLEX_NEEDEXCLACCESS, Names);
}

void CheckNotReadOnly(const TTableErrorNames& Names, bool ReadOnly) {
  if (ReadOnly) RaiseStructureError(VORLEX_OSEACCES, Names);
}

void CheckNotOpen(const TTableErrorNames& Names, bool IsOpen) {
  if (IsOpen) RaiseStructureError(VORLEX_TABLEOPEN, Names);
}

void CheckTransaction(TDataDirectory& Directory, TCursorRole Role) {
  if (Role.IsResultSet && !Role.IsSourceTable) return;
  Directory.CheckTransaction();
}

}  // namespace vorlex
