#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/aggregates.h"
#include "engine/sql/execution/executors.h"
#include "engine/sql/execution/group_buffer.h"
#include "engine/sql/execution/later_result_keys.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/result_rows.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/execution/top_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/select/result_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

namespace {

// The most memory the groups of one run take before they move to the result
// table.
constexpr std::size_t GroupMemoryLimit = std::size_t{64} << 20;

// Bookmarks of every result row in primary-index order: rewriting a group
// may move it in that index, so the passes visit the rows by bookmark.
std::vector<std::vector<char>> GroupBookmarks(TDataCursor& Result, std::uint8_t* Record) {
  std::vector<std::vector<char>> Marks;
  Result.SetIndexPos(0);
  Result.SetToBegin();
  while (Result.GetNextRecord(Record) == 0) {
    std::vector<char> Mark(Result.GetBookmarkSize());
    Result.GetBookmark(Mark.data());
    Marks.push_back(std::move(Mark));
  }
  return Marks;
}

bool ReadAt(TDataCursor& Result, const std::vector<char>& Mark, std::uint8_t* Record) {
  return Result.SetToBookmark(Mark.data(), {.NoChangeDetection = true}) &&
         Result.GetCurrentRecord(Record) == 0;
}

// Whether the groups need a pass once every row has been read.
bool NeedsFinishing(const TQueryFlags& Flags) {
  return Flags.AvgUsed || Flags.StdDevUsed || Flags.RunSumUsed ||
         Flags.ExpressionContainsAggregates || Flags.HavingPresent;
}

// Completes one group record on its own: AVG and STDDEV, the expressions
// over aggregates, then HAVING; false when HAVING drops the group. A RUNSUM
// runs across the groups in the result's order and is not done here.
bool FinishGroup(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Group) {
  CalculateGroupRecord(Query, Result, Group);
  if (Query.Flags().ExpressionContainsAggregates)
    EvaluateAggregateResultFields(Query, Result, Group);
  return HavingRecord(Query, Result, Group);
}

// The pass over the groups stored in the result table.
void FinishGroups(TSelectRun& Run) {
  TDataQuery& Query = Run.Query();
  TDataCursor& Result = Run.Result();
  const TQueryFlags& Flags = Query.Flags();
  if (!NeedsFinishing(Flags)) return;
  std::uint8_t* Group = Run.Group();
  std::uint8_t* Running = Run.Row();
  const auto Marks = GroupBookmarks(Result, Group);
  Result.InitRecord(Running);
  bool First = true;
  for (const auto& Mark : Marks) {
    if (!ReadAt(Result, Mark, Group)) continue;
    CalculateGroupRecord(Query, Result, Group);
    if (Flags.RunSumUsed) {
      if (First) {
        InitializeRunSum(Query, Result, Group, Running);
      } else {
        RunSumRecords(Query, Result, Group, Running);
      }
      First = false;
    }
    if (Flags.ExpressionContainsAggregates) EvaluateAggregateResultFields(Query, Result, Group);
    Result.ModifyRecord(Group);
  }
  if (!Flags.HavingPresent) return;
  for (const auto& Mark : Marks) {
    if (ReadAt(Result, Mark, Group) && !HavingRecord(Query, Result, Group))
      Result.DeleteRecord(Group);
  }
}

}  // namespace

bool ExecuteGroupedSelectQuery(TDataQuery& Query) {
  TSelectRun Run(Query);
  TDataCursor& Result = Run.Result();
  // A BLOB column's value lives with the result cursor until its record is
  // posted, so such groups go to the table row by row.
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  const bool Blobs = Decided.BlobColumns || Decided.BlobExpressionColumns;
  TGroupBuffer Groups(Result, Blobs ? 0 : GroupMemoryLimit);
  const TGroupMerger Merger(Query, Result);
  bool InTable = false;
  const bool Completed = RunReadingLoop(Run, [&](std::uint8_t* Row) {
    if (!InTable) {
      std::uint8_t* Kept = nullptr;
      switch (Groups.Lookup(Row, Kept)) {
        case TGroupLookup::Found:
          Merger.Merge(Row, Kept);
          return true;
        case TGroupLookup::Added:
          return true;
        case TGroupLookup::Full:
          // From here on every group lives in the table and is found
          // through the group index.
          UseGroupIndex(Query);
          Groups.WriteGroups();
          InTable = true;
          break;
      }
    }
    std::uint8_t* Group = Run.Group();
    if (Result.ExactFind(Row, Group)) {
      Merger.Merge(Row, Group);
      Result.ModifyRecord(Group);
    } else {
      Result.AppendRecord(Row);
    }
    return true;
  });
  // Groups that never left memory are finished there, each before it is
  // stored: the pass over the table would read every group back and
  // rewrite it. A RUNSUM needs the groups in the result's order, so it
  // keeps that pass, as do groups that went to the table early.
  // Groups written from memory alone fill the result's index at once.
  const TQueryFlags& Flags = Query.Flags();
  TLaterResultKeys Later(Result, !InTable, static_cast<std::int64_t>(Groups.GetGroupCount()));
  if (Completed && !InTable && NeedsFinishing(Flags) && !Flags.RunSumUsed) {
    Groups.WriteGroups([&](std::uint8_t* Group) { return FinishGroup(Query, Result, Group); },
                       &Later);
    Later.Finish();
  } else {
    // Also after an abort: the groups gathered so far stay.
    Groups.WriteGroups(nullptr, &Later);
    Later.Finish();
    if (!Completed) return false;
    FinishGroups(Run);
  }
  if (Query.GetMergeQueries().empty()) TrimResultRows(Query, Query.GetTopValue());
  return true;
}

}  // namespace vorlex
