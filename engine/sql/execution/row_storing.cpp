#include "engine/sql/execution/row_storing.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/sql/execution/later_result_keys.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/top_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

TKeptRecordIDs::TKeptRecordIDs(TDataQuery& Query)
    : FQuery(Query), FDriver(PreparedQuery(Query).GetDriver()) {
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  FKeep = PreparedQuery(Query).SourceTables().size() == 1 && Result.GetAutoPrimaryIndex();
  Result.Flags().KeepRecordIDs = FKeep;
}

TKeptRecordIDs::~TKeptRecordIDs() {
  if (TDataCursor* Result = QueryExecution(FQuery).GetResultCursor())
    Result->Flags().KeepRecordIDs = false;
}

void TKeptRecordIDs::Apply(std::uint8_t* Row) const {
  if (!FKeep) return;
  const std::uint8_t* Source = FDriver->GetCurRecordBuffer();
  TCursorRecords::PutRecordID(TCursorRecords::GetRecordID(Source), Row);
}

TDriverOrder::TDriverOrder(TDataQuery& Query) {
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  if (!Query.Flags().OrderByPresent || !Decided.LiveOrderBy) return;
  FCursor = PreparedQuery(Query).GetDriver()->GetCursor();
  FPrevious = FCursor->GetIndexPos();
  FCursor->SetIndexPos(Decided.LiveOrderByIndexPos);
}

TDriverOrder::~TDriverOrder() {
  if (FCursor == nullptr) return;
  try {
    FCursor->SetIndexPos(FPrevious);
  } catch (...) {
    // The cursor stays on the ORDER BY index; the next execution resets it.
  }
}

bool AppendsEveryRow(const TDataQuery& Query) {
  return Query.GetTopValue() < 0 || !Query.GetMergeQueries().empty() ||
         (Query.Flags().OrderByPresent && PreparedQuery(Query).Select().LiveOrderBy);
}

namespace {

// A private temporary result is emptied by every execution before it is
// filled, and a failed execution hands it to nobody: a failed append need
// not be taken back row by row. The table is emptied at once instead, so
// that no half-stored row stays in it for a reader of the cursor.
template <class TAppend>
void AppendOrEmpty(TDataCursor& Result, const TAppend& Append) {
  try {
    Append();
  } catch (...) {
    try {
      TTableMaintenance(Result).EmptyTable();
    } catch (...) {
      // The next execution empties it before anything is appended.
    }
    throw;
  }
}

}  // namespace

TResultRowStore::TResultRowStore(TDataQuery& Query, std::uint8_t* Scratch, TLaterResultKeys* Later)
    : FQuery(Query),
      FResult(*QueryExecution(Query).GetResultCursor()),
      FScratch(Scratch),
      FLater(Later) {
  FAppends = AppendsEveryRow(Query);
  // AppendResultRow's road for a private temporary result whose keys wait.
  FPrivate = FResult.Flags().IsTemporary && Later != nullptr && Later->Private();
}

bool TResultRowStore::Store(std::uint8_t* Row) const {
  if (!FAppends) return AddTopRow(FQuery, FResult, Row, FScratch);
  if (FPrivate) {
    AppendOrEmpty(FResult, [&] { FLater->AppendPrivately(Row); });
  } else {
    AppendResultRow(FResult, Row, FLater);
  }
  return true;
}

void AppendResultRow(TDataCursor& Result, std::uint8_t* Row, TLaterResultKeys* Later) {
  // The only unique index of a result table (its primary index) ends in the
  // record ID, so a row given a fresh record ID equals no stored key and
  // its unique keys need no look-up; a row that keeps its source record's
  // ID is checked.
  const TAppendOptions Options = {.Reposition = false,
                                  .NoUniqueCheck = !Result.Flags().KeepRecordIDs,
                                  .NoPostUndo = Result.Flags().IsTemporary,
                                  .NoIndexKeys = Later != nullptr && Later->Active()};
  if (!Options.NoPostUndo) {
    Result.AppendRecord(Row, Options);
    return;
  }
  AppendOrEmpty(Result, [&] {
    if (Options.NoIndexKeys && Later->Private()) {
      Later->AppendPrivately(Row);
      return;
    }
    Result.AppendRecord(Row, Options);
    if (Options.NoIndexKeys) Later->Keep();
  });
}

}  // namespace vorlex
