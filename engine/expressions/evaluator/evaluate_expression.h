// The evaluator of expression trees: computes the value of a verified tree
// for one record and leaves it in the root node, and the typed assignment
// that conditional forms and CAST use to move a value into a node's type.
// Column values reach the tree only through the caller's field callback.
#pragma once

#include <cstdint>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// Fills a column node's value, size and NULL flag from the record (and may
// set its SourceTable). The boolean result is not used.
using pEvaluateFieldCallback = bool (*)(std::intptr_t UserData, void* RecordBuffer,
                                        TExpToken& Token);

// Evaluates the subtree of Token; on return Token holds the value.
// RecordBuffer and UserData go unchanged to the field callback, LocaleID to
// every string comparison, case mapping and LIKE match. A column node without
// a callback raises VORLEX_SQLPARSE; exceptions of the callback, of the
// operators and of the unguarded functions end the evaluation.
void EvaluateExpressionToken(TExpToken& Token, void* RecordBuffer, std::intptr_t UserData,
                             pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

// Assigns the evaluated value of Source to Target in Target's type, size and
// scale. An unconvertible value makes Target NULL; Target's NULL flag is
// never cleared here.
void EvaluateExpression(TExpToken& Target, const TExpToken& Source);

// The EXTRACT part named by Result's operator, from Source's value.
void EvaluateExtract(const TExpToken& Source, TExpToken& Result);

// An application-defined function through the engine's custom-function
// callback; the arguments are those of EvaluateExpressionToken.
void EvaluateCustomFunction(TExpToken& Token, void* RecordBuffer, std::intptr_t UserData,
                            pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

}  // namespace vorlex
