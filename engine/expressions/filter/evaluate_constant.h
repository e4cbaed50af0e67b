// Folding of a column-free subtree into one constant typed for the column it
// is compared with. Filter preparation folds every such subtree once, so the
// per-record evaluation compares a column with a ready value; the SQL engine
// folds the constants of its join and sub-query filters the same way.
#pragma once

#include <cstdint>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// A new constant node (owned by the caller) holding the value of Expression
// for RecordBuffer (null: no record; RecordBuffer, UserData, FieldCallback
// and LocaleID go to the evaluator as they stand). Expression's own nodes
// hold the evaluation's scratch values afterwards.
//
// The constant takes Column's type, subtype, size and scale when its value
// survives that exactly, so that comparing any value of Column's type with
// it answers as comparing with the unconverted value would: a string, a
// NULL, a value already of Column's type, a number that fits Column's range
// without losing digits, a timestamp at midnight for a date. Any other value
// keeps its own type and value and the node is marked ValueClipped: a 32-bit
// Qty compared with 5.5 keeps 5.5, a 16-bit column compared with 100000
// keeps 100000. Exceptions of the evaluation pass through.
TExpToken* EvaluateConstant(const TExpToken& Column, TExpToken& Expression, void* RecordBuffer,
                            std::intptr_t UserData, pEvaluateFieldCallback FieldCallback,
                            std::int32_t LocaleID);

}  // namespace vorlex
