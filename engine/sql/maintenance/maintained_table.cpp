/*
 * Sets the cursor's access before it tests for the table, so a null result still leaves the cursor
 * marked.
 */
#include "engine/sql/maintenance/maintained_table.h"

#include "engine/sql/model/data_query.h"

namespace vorlex {

TDataCursor* MaintainedTable(TDataQuery& Query, TTargetAccess Access) {
  TDataCursor& Cursor = TargetTable(Query);
  SetTargetAccess(Cursor, Access);
  if (Query.TableOptions().IfExists && !TargetExists(Cursor)) return nullptr;
  return &Cursor;
}

}  // namespace vorlex
