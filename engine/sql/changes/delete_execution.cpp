// DELETE: each joined row that passes WHERE deletes the master's current
// record; reading goes on from the row after it.
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/changed_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

bool ExecuteDeleteQuery(TDataQuery& Query) {
  TSourceTable& Master = *PreparedQuery(Query).GetChangeTarget();
  TDataCursor& Cursor = *Master.GetCursor();
  StartChangedRowReading(Query);
  const TRowConditions Conditions(Query);
  TDataCursor& DriverCursor = *PreparedQuery(Query).GetDriver()->GetCursor();
  return RunChangedRowLoop(Query, Master, [&](std::int32_t) {
    if (!Conditions.Pass()) return TChangedRowStep::Skipped;
    Cursor.DeleteRecord(Master.GetCurRecordBuffer());
    // The deleted record's cursor now stands on the record that followed
    // it. The driver steps back one record, so that reading on from its
    // position meets that record (or, when another table drives, the
    // driver's own row with its joins started again) next.
    DriverCursor.GetPriorRecord(nullptr);
    return TChangedRowStep::Removed;
  });
}

}  // namespace vorlex
