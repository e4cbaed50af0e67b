// WHERE at execution: each one-table condition left in WHERE becomes a
// filter on its table's cursor (served by the cursor's indexes) or, when a
// filter would not help, part of the temporary scan expression tested on
// every candidate row. Two passes: the optimised conditions first, the rest
// after the joins are set. Also the plan section of WHERE and the reset of
// every source filter before an execution.
#pragma once

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

class TDataQuery;
class TDataCursor;
class TSourceTable;

void GenerateWherePlan(TDataQuery& Query);
// Optimised: the pass for conditions the cursor's indexes can serve.
void EvaluateWhereExpression(TDataQuery& Query, bool Optimised);
void BuildWhereFilter(TDataQuery& Query, bool Optimised, TExpToken* Condition, TSourceTable& Table);
// Every join and source cursor drops its filters; the WHERE filter, the
// filter costs and the temporary scan expression are forgotten.
void ResetAllSourceFilters(TDataQuery& Query);
// How well Cursor's indexes can serve the filter tree: the cursor's
// optimiser rates the tree (writing levels, counts and costs into its
// nodes). A remote cursor's server rates its own copy, so there the tree
// keeps the level it carries.
TOptimizeLevel ExpressionOptimizeLevel(TDataCursor& Cursor, TExpToken* Tree);

}  // namespace vorlex
