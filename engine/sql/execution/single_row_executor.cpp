/*
 * Builds the single result row of a SELECT whose rows all fall into one group. The row takes shape
 * in the run's group buffer, either straight from the driver's cursor or by folding in each row
 * the reading loop delivers. Derived aggregates and the expressions over them are then worked out
 * in that same buffer, and only the finished record is appended to the result.
 */
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/execution/aggregates.h"
#include "engine/sql/execution/executors.h"
#include "engine/sql/execution/reading_loop.h"
#include "engine/sql/execution/result_rows.h"
#include "engine/sql/execution/select_run.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

void ZeroCounts(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record) {
  const std::int32_t Zero = 0;
  // A hidden COUNT has a field of its own in the record, so it needs its zero as well.
  for (auto* List : {&Query.ResultFields(), &Query.HiddenResultFields()}) {
    for (const auto& Field : *List) {
      if (Field->Calculation == rcCount) {
        Result.PutPhysicalField(Field->ResultFieldNumber, Record, &Zero, false);
      }
    }
  }
}

// COUNT(*) from the driver's record count with its filters applied; MIN
// and MAX from the end of the remembered index where the smallest or
// largest value is, skipping NULLs.
void AnswerSimpleFunction(TSelectRun& Run) {
  TDataQuery& Query = Run.Query();
  TDataCursor& Result = Run.Result();
  std::uint8_t* Group = Run.Group();
  const TResultField& Field = *Query.ResultFields().front();
  TSourceTable& Driver = *PreparedQuery(Query).GetDriver();
  TDataCursor& Cursor = *Driver.GetCursor();
  // If the table is empty or holds only NULLs in the field, the loop below copies nothing and the
  // group stays as initialized here.
  Result.InitRecord(Group);
  if (Field.Calculation == rcCount) {
    const std::int32_t Count = Cursor.GetRecordCount();
    Result.PutPhysicalField(Field.ResultFieldNumber, Group, &Count, false);
    return;
  }
  // The index position is state of the driver's cursor, so it is put back on both the normal and
  // the exception path.
  const std::uint8_t Previous = Cursor.GetIndexPos();
  const std::uint8_t Position = Run.Prepared().Select().SimpleFunctionIndexPos;
  Cursor.SetIndexPos(Position);
  try {
    const TIndexDefinition* Index = Cursor.GetTable()->GetIndexDefinition(Position);
    const bool Descending = Index != nullptr && Index->DescendingFields[0] != 0;
    // MIN on an ascending index and MAX on a descending one read forward from the start; the other
    // two pairings read backward from the end.
    const bool Forward = (Field.Calculation == rcMin) != Descending;
    const TFieldDefinition& Definition =
        *Cursor.GetPhysicalFieldDefinition(Field.SourceFieldNumber);
    std::uint8_t* Record = Driver.GetCurRecordBuffer();
    if (Forward) {
      Cursor.SetToBegin();
    } else {
      Cursor.SetToEnd();
    }
    while ((Forward ? Cursor.GetNextRecord(Record) : Cursor.GetPriorRecord(Record)) == 0) {
      if (Record[Definition.Offset] == 0) continue;
      PopulateResultRecord(Query, Group);
      break;
    }
  } catch (...) {
    Cursor.SetIndexPos(Previous);
    throw;
  }
  Cursor.SetIndexPos(Previous);
}

bool HasScanExpressions(const TSelectRun& Run) {
  return Run.Prepared().ScanExpression() != nullptr ||
         Run.Execution().TempScanExpression() != nullptr;
}

}  // namespace

bool ExecuteSingleRowSelectQuery(TDataQuery& Query) {
  TSelectRun Run(Query);
  TDataCursor& Result = Run.Result();
  std::uint8_t* Group = Run.Group();
  const std::size_t Size = Result.GetRecordSize();
  // A scan expression is tested row by row, which neither a record count nor the end of an index
  // takes into account, so its presence forces the full read.
  if (Run.Prepared().Select().SimpleFunction && !HasScanExpressions(Run)) {
    AnswerSimpleFunction(Run);
  } else {
    const TGroupMerger Merger(Query, Result);
    bool First = true;
    const bool Completed = RunReadingLoop(Run, [&](std::uint8_t* Row) {
      if (First) {
        // The first row becomes the group itself, as Merge needs an existing group to add to:
        // three rows give one copy and two merges.
        std::memcpy(Group, Row, Size);
        First = false;
      } else {
        Merger.Merge(Row, Group);
      }
      return true;
    });
    if (!Completed) return false;
    // Without any row the query still yields one record, with its counts at 0 rather than as
    // InitRecord left them.
    if (First) {
      Result.InitRecord(Group);
      ZeroCounts(Query, Result, Group);
    }
  }
  // This has to wait until the last row is merged, and it precedes the expressions, which may use
  // its results.
  if (Query.Flags().AvgUsed || Query.Flags().StdDevUsed) CalculateGroupRecord(Query, Result, Group);
  if (Query.Flags().ExpressionContainsAggregates)
    EvaluateAggregateResultFields(Query, Result, Group);
  Result.AppendRecord(Group);
  Run.ReportDone();
  return true;
}

}  // namespace vorlex
