#include "engine/sql/execution/top_rows.h"

#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/result_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

namespace {

// Selects an index for a scope and restores the one before.
class TIndexScope {
 public:
  TIndexScope(TDataCursor& Cursor, std::uint8_t Position)
      : FCursor(Cursor), FPrevious(Cursor.GetIndexPos()) {
    if (FPrevious != Position) FCursor.SetIndexPos(Position);
  }
  ~TIndexScope() {
    if (FCursor.GetIndexPos() != FPrevious) FCursor.SetIndexPos(FPrevious);
  }
  TIndexScope(const TIndexScope&) = delete;
  TIndexScope& operator=(const TIndexScope&) = delete;

 private:
  TDataCursor& FCursor;
  std::uint8_t FPrevious;
};

// Reads the last row of the current index into Record; false when empty.
bool ReadLastRow(TDataCursor& Cursor, std::uint8_t* Record) {
  Cursor.SetToEnd();
  return Cursor.GetPriorRecord(Record) == 0;
}

}  // namespace

bool AddTopRow(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Row, std::uint8_t* Scratch) {
  const std::int32_t Top = Query.GetTopValue();
  if (Top == 0) return false;
  TIndexScope Primary(Result, 0);
  if (Result.GetRecordCount() < Top) {
    Result.AppendRecord(Row);
    return true;
  }
  if (!ReadLastRow(Result, Scratch)) return false;
  // A row equal to the last one arrived later and stays out.
  if (CompareByOrderBy(Query, Result, Row, Scratch) >= 0) return false;
  Result.DeleteRecord(Scratch);
  Result.AppendRecord(Row);
  return true;
}

void TrimResultRows(TDataQuery& Query, std::int32_t Rows) {
  if (Rows < 0) return;
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  TIndexScope Primary(Result, 0);
  std::vector<std::uint8_t> Record(Result.GetRecordSize());
  std::int32_t Count = Result.GetRecordCount();
  while (Count > Rows && ReadLastRow(Result, Record.data())) {
    Result.DeleteRecord(Record.data());
    --Count;
  }
}

}  // namespace vorlex
