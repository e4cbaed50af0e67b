/*
 * Drops duplicate rows while they are read: the result table's own index remembers the rows seen,
 * so no separate set is kept.
 */
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/executors.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/row_storing.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

bool ExecuteDistinctSelectQuery(TDataQuery& Query) {
  TSelectRun Run(Query);
  TKeptRecordIDs IDs(Query);
  TDriverOrder Order(Query);
  TDataCursor& Result = Run.Result();
  const TResultRowStore Store(Query, Run.Group());
  return RunReadingLoop(Run, [&](std::uint8_t* Row) {
    // The "Distinct" index holds the record hash of every row kept so far.
    TMD5Digest Hash{};
    Result.CalcRecordHash(Row, Hash);
    // Must precede the search and the store: both work on Row, and later duplicates are found by
    // the hash stored with it.
    TCursorRecords::PutRecordHash(Hash, Row);
    // The first of equal rows wins: A, B, A stores A and B.
    if (Result.ExactFind(Row, Run.Group())) return false;
    IDs.Apply(Row);
    return Store.Store(Row);
  });
}

}  // namespace vorlex
