// The join tree of a query with several tables: built from the FROM list
// (a chain of Cartesian joins) and the JOIN clauses, right outer joins turned
// around, redundant Cartesian joins removed, joins reversed when a table
// moves up the reading order, and, at execution, a smaller inner-join target
// chosen as the driver when that keeps the joins at least as well
// optimised. Also the "Join Ordering" sections of the query plan.
#pragma once

#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

class TDataQuery;
class TSourceTable;

// Every table but the last gets a Cartesian join to the next one.
void SetupDefaultJoins(TDataQuery& Query);
// Adds each JOIN ... ON clause as a join from the table its condition
// reads (raising the JOIN clause errors at the condition's position).
void SetupJoinExpressions(TDataQuery& Query);
// The table, other than Target, whose join the condition describes.
TSourceTable* GetJoinExpressionSourceTable(TDataQuery& Query, TExpToken* Token,
                                           TSourceTable* Target);
// Every column of Token belongs to a table with join order at most Order.
bool CheckFieldsJoinOrder(TDataQuery& Query, TExpToken* Token, int Order);
void FlipRightOuterJoins(TDataQuery& Query);
// Makes the joins one tree from the driver: drops Cartesian joins that
// other joins make redundant (a table that is the target of two conditioned
// joins raises), turns each column comparison the WHERE reduction left to
// the scan expression between two separate trees of inner joins into a join
// of them, hangs every remaining tree from the driver with one Cartesian
// join, and orders the list so that each table follows the one joining it.
void ReduceDefaultJoins(TDataQuery& Query);
// Orders the list by join order (stable) / renumbers by list position.
void SortJoinOrders(TDataQuery& Query);
void SetJoinOrders(TDataQuery& Query);
bool CheckJoinOrders(TDataQuery& Query);
// Makes Table the top of its branch by reversing the joins above it.
void FlipJoins(TDataQuery& Query, TJoinType Type, TSourceTable* Table);
void FlipJoin(TDataQuery& Query, TSourceTable* Table1, TSourceTable* Table2, bool Move);

TOptimizeLevel CalculateJoinOptimizeLevels(TDataQuery& Query);
bool CanOptimizeJoins(TDataQuery& Query);
// Makes the chosen candidate the driver; returns the driver before.
TSourceTable* OptimizeJoins(TDataQuery& Query);
void UnOptimizeJoins(TDataQuery& Query, TSourceTable* PreviousDriver);
// The execution-time optimisation with its plan sections.
void ProcessJoins(TDataQuery& Query);
// The join text of the plan.
std::string GetJoinsPlan(TDataQuery& Query);

}  // namespace vorlex
