/*
 * Runs a prepared SELECT in two stages. StartSelectExecution puts filters and tables in order for
 * one run, and ReadSelectRow then walks the joined rows, dropping those the scan expressions
 * reject. ExecuteCannedSelect drives both: after the sub-queries and the set-up it empties the
 * result table, evaluates the columns of each row into one reused record buffer and appends it.
 * The set-up has to come before the first read.
 */
#include "engine/sql/select/select_execution.h"

#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/where/where_filters.h"

namespace vorlex {

namespace {

// Either expression may be absent and then lets the row through.
bool PassesScans(TDataQuery& Query) {
  for (TExpToken* Scan : {Query.ScanExpression().get(), Query.TempScanExpression().get()}) {
    if (Scan != nullptr && !EvaluateConditionForRows(Query, *Scan)) return false;
  }
  return true;
}

}  // namespace

void StartSelectExecution(TDataQuery& Query) {
  ResetAllSourceFilters(Query);
  RefreshSourceTables(Query);
  RefreshExtraTables(Query);
  if (Query.Flags().WherePresent) {
    GenerateWherePlan(Query);
    EvaluateWhereExpression(Query, true);
  }
  // A live result has a single table and no joins, so the join step and the second WHERE pass are
  // skipped.
  if (Query.Flags().LiveResult) {
    Query.GetMasterSourceTable()->GetCursor()->SetToBegin();
    return;
  }
  ProcessJoins(Query);
  if (Query.Flags().WherePresent) EvaluateWhereExpression(Query, false);
}

bool ReadSelectRow(TDataQuery& Query, bool First) {
  bool Found = First ? QueryFirstRecordRead(Query) : QueryNextRecordRead(Query);
  while (Found && !PassesScans(Query)) Found = QueryNextRecordRead(Query);
  return Found;
}

TDataCursor* ExecuteCannedSelect(TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  const bool Ordered = Flags.OrderByPresent && !Flags.OrderByIsImplicit;
  if (Flags.AggregateColumns || Flags.GroupByPresent || Flags.Distinct || Flags.BlobColumns ||
      !Query.GetMergeQueries().empty() || (Ordered && Query.GetTopValue() >= 0) ||
      Query.GetResultCursor() == nullptr) {
    // The code below dereferences the result cursor without another check, so it relies on this
    // call not returning.
    Query.ExecuteError(
        "Execution of the SELECT SQL statement with aggregates, grouping, DISTINCT, set "
        "operations, BLOB columns or an ordered TOP is not supported");
  }
  // IN sub-queries run first: each outer row filters their results.
  for (const auto& SubQuery : Query.GetSubQueries()) SubQuery->ExecuteQuery();
  StartSelectExecution(Query);
  TDataCursor& Result = *Query.GetResultCursor();
  Result.DropFilter(nullptr);
  Result.EmptyTable();
  std::vector<std::uint8_t> Buffer(Result.GetRecordSize());
  const std::int32_t Top = Query.GetTopValue();
  std::int32_t Rows = 0;
  // A negative TOP means no limit. With TOP 2 the loop appends two rows, reads a third and stops.
  for (bool Found = ReadSelectRow(Query, true); Found && (Top < 0 || Rows < Top);
       Found = ReadSelectRow(Query, false)) {
    Result.InitRecord(Buffer.data());
    for (const auto& Field : Query.ResultFields()) {
      TExpToken& Value = *Field->Expression;
      EvaluateExpressionToken(Value, nullptr, 0, EvaluateExpressionFieldData, QueryLocaleID(Query));
      // A null value is not written, so the field keeps what InitRecord put there.
      if (!Value.ValueIsNull) {
        Result.PutField(Field->ResultFieldNumber, Buffer.data(), Value.ValueData, false, false);
      }
    }
    Result.AppendRecord(Buffer.data());
    ++Rows;
  }
  Query.SetRowsAffected(Rows);
  Result.SetToBegin();
  return &Result;
}

}  // namespace vorlex
