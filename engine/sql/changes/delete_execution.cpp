// DELETE: each master record that a joined row passing WHERE reaches is
// deleted. A statement whose reading may show it records it has deleted
// (joins, sub-queries) finds all its records first and then deletes them by
// their record numbers; any other deletes each as it reads it and reads on
// from the row after it.
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/changed_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

bool ExecuteDeleteQuery(TDataQuery& Query) {
  TSourceTable& Master = *PreparedQuery(Query).GetChangeTarget();
  TDataCursor& Cursor = *Master.GetCursor();
  const bool FindsFirst = ReadingMayShowChanges(Query);
  // Found records are put back on by their numbers, which in physical order
  // are positions.
  if (FindsFirst) Cursor.SetIndexPos(PhysicalOrderPosition);
  StartChangedRowReading(Query);
  const TRowConditions Conditions(Query);
  if (FindsFirst) {
    return RunFoundRowLoop(
        Query, Master, [&](std::int32_t) { return Conditions.Pass(); },
        [&](std::int32_t Number, std::size_t) {
          if (!StandOnFoundRecord(Master, Number)) return false;
          Cursor.DeleteRecord(Master.GetCurRecordBuffer());
          return true;
        });
  }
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
