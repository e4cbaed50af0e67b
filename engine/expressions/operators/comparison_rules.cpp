/*
 * Turns what is already known about two operands into the answer of a comparison operator: their
 * NULL flags settle = and <>, and a three-way result settles each of the six operators.
 */
#include "engine/expressions/operators/comparison_rules.h"

namespace vorlex::operand_values {

std::optional<bool> EqualityNullRule(TExpOperator Operator, const TExpToken& Left,
                                     const TExpToken& Right) {
  if (!Left.ValueIsNull && !Right.ValueIsNull) return std::nullopt;
  const bool BothNull = Left.ValueIsNull && Right.ValueIsNull;
  return Operator == eoEQ ? BothNull : !BothNull;
}

bool ComparisonHolds(TExpOperator Operator, int C) {
  switch (Operator) {
    case eoEQ:
      return C == 0;
    case eoNE:
      return C != 0;
    case eoGT:
      return C == 1;
    case eoLT:
      // Tested for exactly -1, because a failed comparison is -2 and must not pass as less.
      return C == -1;
    case eoGE:
      return C == 1 || C == 0;
    case eoLE:
      return C == -1 || C == 0;
    default:
      return false;
  }
}

}  // namespace vorlex::operand_values
