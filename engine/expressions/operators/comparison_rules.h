// The parts of comparing two operand nodes that the comparison operators and
// the string comparison nodes share: the NULL rule of = and <>, and whether a
// three-way comparison result satisfies a comparison operator.
#pragma once

#include <optional>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex::operand_values {

// = and <> with a NULL operand: both NULL are equal, exactly one NULL is
// unequal. Empty when neither operand is NULL.
std::optional<bool> EqualityNullRule(TExpOperator Operator, const TExpToken& Left,
                                     const TExpToken& Right);

// Whether the comparison result C (-1, 0, 1, or -2 for a comparison that could
// not be made, which satisfies only <>) satisfies the operator.
bool ComparisonHolds(TExpOperator Operator, int C);

// The three-way comparison of two numbers: -1, 0, 1, or kCompareFailed for
// unordered floats (NaN).
template <typename T>
int ThreeWay(T Left, T Right) {
  if (Left < Right) return -1;
  if (Left > Right) return 1;
  if (Left == Right) return 0;
  return kCompareFailed;
}

}  // namespace vorlex::operand_values
