#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/executors.h"
#include "engine/sql/execution/later_result_keys.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/row_storing.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

bool ExecuteSelectQuery(TDataQuery& Query) {
  TSelectRun Run(Query);
  TKeptRecordIDs IDs(Query);
  TDriverOrder Order(Query);
  // The rows to expect: the driver's records (a join may give more).
  const TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  const std::int64_t Expected = Driver != nullptr && Driver->GetCursor() != nullptr
                                    ? Driver->GetCursor()->GetRecordCount()
                                    : 0;
  TLaterResultKeys Later(Run.Result(), AppendsEveryRow(Query), Expected);
  const TResultRowStore Store(Query, Run.Group(), &Later);
  const bool Completed = RunReadingLoop(Run, [&](std::uint8_t* Row) {
    IDs.Apply(Row);
    return Store.Store(Row);
  });
  // Also after an abort: the rows read so far stay, with their keys.
  Later.Finish();
  return Completed;
}

}  // namespace vorlex
