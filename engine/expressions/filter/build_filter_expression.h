// The executable copy of a verified filter tree. Before a filter is evaluated
// record by record, every subtree that reads no column is evaluated once and
// replaced by a constant typed for the column it is compared with, and string
// comparisons that can be served as prefix or case-insensitive comparisons
// become compare nodes with a partial length or case-insensitivity, which the
// evaluator and the filter optimiser use. The cursor's filters and the SQL
// engine's WHERE conditions both prepare their trees here.
#pragma once

#include <cstdint>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// A new tree (owned by the caller) built from the verified tree Token, whose
// structure is not changed; folding leaves scratch values in its nodes. Null
// for a null Token or a node kind that is never parsed (etNULL, etTUPLE,
// etCOMPARE). UserData, FieldCallback and LocaleID serve only the folding of
// column-free subtrees, which is evaluated without a record.
//
// CaseInsensitive: compare "column = 'text'" and "<>" without regard to case.
// NoPartial: a trailing "*" in such a text compares as a character instead of
// selecting every text that begins with what stands before it. Without
// NoPartial, "= '*'" selects every record (NULLs included) and "<> '*'" none.
// "x LIKE 'ab%'" becomes a prefix comparison whatever the options, unless
// the pattern holds "_" or the escape character.
//
// On an exception (of a folded evaluation) nothing of the new tree is left.
TExpToken* BuildNextFilterExpression(TExpToken* Token, std::intptr_t UserData,
                                     pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID,
                                     bool CaseInsensitive, bool NoPartial);

}  // namespace vorlex
