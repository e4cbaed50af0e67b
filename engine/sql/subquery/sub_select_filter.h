// The filter that answers IN (SELECT ...) and NOT IN (SELECT ...) for one
// outer row. The sub-query runs once, before the outer rows are read, into
// its result cursor; each outer row then narrows that cursor to the rows
// whose single column equals the row's outer value, and the cursor's record
// count tells whether the value occurs. The filter is built at the first
// outer row and only reset for every later one: its constant is linked to
// the outer expression and takes that expression's value for the new row.
#pragma once

#include <cstdint>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TDataQuery;

// Where the outer value is read: the evaluator's record, user value, field
// callback and locale at the IN node.
struct TOuterRow {
  void* RecordBuffer = nullptr;
  std::intptr_t UserData = 0;
  pEvaluateFieldCallback FieldCallback = nullptr;
  std::int32_t LocaleID = 0;
};

// Narrows SubQuery's result cursor to the rows matching the outer value of
// Node (an eoSUBIN or eoNOTSUBIN node whose first argument is the outer
// value) for Row, and answers whether any row is left. SubQuery must be
// prepared; it is normally executed, and its next execution drops the
// filter (a fresh result table, or fresh source filters for a live one).
// A sub-query without a result cursor raises 11950; errors of the filter
// and of the outer value's evaluation pass through.
bool SubSelectHasRows(TDataQuery& SubQuery, TExpToken& Node, const TOuterRow& Row);

// The filter step of SubSelectHasRows: builds, adds (with cost estimation)
// and activates the filter at the first call of an execution, writing the
// "Sub-Query Execution" plan lines when the statement asks for a plan;
// resets it for Row at every later call.
void BuildSubSelectFilter(TDataQuery& SubQuery, TExpToken& Node, const TOuterRow& Row);

// The filter tree for SubQuery's result cursor (owned by the caller):
// "column = constant", the column being the sub-query's result column as
// the result cursor stores it, the constant the outer value for Row in the
// column's type, linked to the outer expression. The comparison ignores
// case when the outer value and the sub-query's column are both UPPER, or
// both LOWER, of a column.
TExpToken* BuildNextSubSelectFilter(TExpToken& Node, TDataQuery& SubQuery, const TOuterRow& Row);

}  // namespace vorlex
