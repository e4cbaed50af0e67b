// DELETE: each joined row that passes WHERE deletes the master's current
// record; reading goes on from the row after it.
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/changes/change_detection.h"
#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/change_progress.h"
#include "engine/sql/changes/change_transaction.h"
#include "engine/sql/changes/changed_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"

namespace vorlex {

bool ExecuteDeleteQuery(TDataQuery& Query) {
  TSourceTable& Master = *Query.GetChangeTarget();
  TDataCursor& Cursor = *Master.GetCursor();
  StartChangedRowReading(Query);
  TChangeProgress Progress(Query, Cursor.GetRecordCount());
  TChangeTransaction Transaction(Query, Cursor);
  TChangeDetectionOff Detection(Query);
  std::int32_t LastRead = -1;
  bool Found = QueryFirstRecordRead(Query);
  while (Found && !Progress.Aborted()) {
    const std::int32_t Number = MasterRecordNumber(Master);
    if (Number != LastRead) {
      LastRead = Number;
      Progress.Step();
    }
    if (!RowPassesScans(Query)) {
      Found = QueryNextRecordRead(Query);
      continue;
    }
    Cursor.DeleteRecord(Master.GetCurRecordBuffer());
    Transaction.RowChanged();
    // The deleted record's cursor now stands on the record that followed
    // it. The driver steps back one record, so that reading on from its
    // position meets that record (or, when another table drives, the
    // driver's own row with its joins started again) next.
    Query.GetMasterSourceTable()->GetCursor()->GetPriorRecord(nullptr);
    Found = QueryRefreshRecordRead(Query);
  }
  Progress.Finish();
  Transaction.Finish(Progress.Aborted());
  Detection.Restore();
  return !Progress.Aborted();
}

}  // namespace vorlex
