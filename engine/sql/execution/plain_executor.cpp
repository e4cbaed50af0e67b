#include "engine/sql/execution/executors.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/row_storing.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

bool ExecuteSelectQuery(TDataQuery& Query) {
  TSelectRun Run(Query);
  TKeptRecordIDs IDs(Query);
  TDriverOrder Order(Query);
  return RunReadingLoop(Run, [&](std::uint8_t* Row) {
    IDs.Apply(Row);
    return StoreResultRow(Query, Row, Run.Group());
  });
}

}  // namespace vorlex
