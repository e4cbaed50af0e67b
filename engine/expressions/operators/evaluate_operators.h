// The value of one operator node computed from the already evaluated values
// of its operands: NOT, unary minus and plus; the comparisons, AND, OR and the
// arithmetic operators; and the string comparison nodes with a partial length
// or case-insensitivity that filter preparation builds. The evaluator calls
// these after evaluating the operands and clearing the result's NULL flag; the
// result node already carries the type, size and scale the verifier chose.
//
// NULL follows the engine's two-valued rules: NULL = NULL is true, NULL <> 1
// is true, NULL > 1 is false, and arithmetic on NULL gives NULL. A boolean
// result always leaves as 0 or 1. Pairs of operand types the verifier does not
// accept write nothing.
//
// Integer overflow wraps. A float result that overflows throws
// std::overflow_error (an invalid operation, std::domain_error), and so does a
// fixed-point result beyond the 64-bit range; division and MOD by zero give
// NULL.
#pragma once

#include <cstdint>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// eoNOT, eoMINUS and eoPLUS.
void EvaluateUnary(TExpOperator Operator, const TExpToken& Operand, TExpToken& Result);

// The six comparisons, eoAND, eoOR, eoADD, eoSUB, eoMUL, eoDIV and eoMOD. The
// locale is used only by string comparisons.
void EvaluateBinary(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                    TExpToken& Result, std::int32_t LocaleID);

// eoEQ and eoNE of a string comparison node: with PartialLength above 0 only
// the first PartialLength characters of each text compare.
void EvaluateCompare(TExpOperator Operator, std::uint16_t PartialLength, bool CaseInsensitive,
                     const TExpToken& Left, const TExpToken& Right, TExpToken& Result,
                     std::int32_t LocaleID);

}  // namespace vorlex
