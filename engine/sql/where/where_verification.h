// Verification of a query's conditions (WHERE, the scan expression, join
// conditions, HAVING) through the statement's expression verifier, with the
// field callbacks that resolve column names against the source tables or the
// result columns. Each condition must be boolean.
#pragma once

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TDataQuery;
class TSourceTable;

void VerifyWhereExpression(TDataQuery& Query, bool Transform);
void VerifyScanExpression(TDataQuery& Query, bool Transform);
void VerifyJoinExpression(TDataQuery& Query, TExpToken* Token, bool Transform);
// Each join condition of Table is verified through its query.
void VerifyJoins(TSourceTable& Table, bool Transform);
// Before the HAVING rewrite (ResultColumns false) the aggregates' arguments
// resolve against the source tables; after it every column resolves
// against the result columns.
void VerifyHavingExpression(TDataQuery& Query, bool ResultColumns);
// Verifies a select-list expression (not required to be boolean).
void VerifyColumnExpression(TDataQuery& Query, TExpToken* Token);

// The verifier's field callbacks; the user value is the query.
bool VerifyExpressionFieldData(void* UserValue, TExpToken* Column);
bool VerifyWhereExpressionFieldData(void* UserValue, TExpToken* Column);
bool VerifyHavingExpressionFieldData(void* UserValue, TExpToken* Column);
bool VerifyHavingExpressionResultFieldData(void* UserValue, TExpToken* Column);

}  // namespace vorlex
