// The split of WHERE before execution: comparisons of two tables' columns
// become inner joins, conditions that combine tables in other ways become
// the query's scan expression (tested on every joined row), and one-table
// conditions stay in WHERE to become filters at execution. HAVING is
// rewritten to read the result's aggregate columns.
#pragma once

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TDataQuery;
class TSourceTable;

void ReduceWhereExpression(TDataQuery& Query);
// Table2 can be reached from Table1 through joins other than Cartesian ones.
bool ValidPathExists(const TSourceTable* Table1, const TSourceTable* Table2);
// Every aggregate of HAVING becomes a column reference to the result column
// with the same expression; one without raises "Expression in HAVING clause
// not found in source columns".
void ReduceHavingExpression(TDataQuery& Query);

}  // namespace vorlex
