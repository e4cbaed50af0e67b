// The cursor filter tree of a one-table WHERE condition. The filter
// language takes "x LIKE p" whose pattern is a run of "%" alone as every
// record and "x NOT LIKE p" as none, NULLs included. In SQL a NULL is LIKE
// nothing and NOT LIKE is LIKE's plain negation, so such a LIKE is true for
// exactly the non-NULL values and such a NOT LIKE for exactly the NULLs.
// Before the condition becomes a filter, each such LIKE is written as
// "x IS NOT NULL" and each such NOT LIKE as "x IS NULL": the filter language
// judges those the SQL way, and indexes can serve them.
#pragma once

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TDataQuery;

// A new filter tree (owned by the caller) for the verified, one-table
// Condition, which is left as it is. Patterns are judged by their values
// now (statement parameters as bound for this execution).
TExpToken* BuildWhereFilterTree(TDataQuery& Query, TExpToken* Condition);

}  // namespace vorlex
