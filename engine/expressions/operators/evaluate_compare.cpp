/*
 * Answers = and <> for a string comparison node: the shared NULL rule gets the first say, two
 * texts then compare under the locale, and an untyped operand is matched against the other side's
 * NULL flag.
 */
#include "engine/expressions/operators/comparison_rules.h"
#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/expressions/operators/operand_values.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

using namespace operand_values;

void EvaluateCompare(TExpOperator Operator, std::uint16_t PartialLength, bool CaseInsensitive,
                     const TExpToken& Left, const TExpToken& Right, TExpToken& Result,
                     std::int32_t LocaleID) {
  // Built before the first return, so a boolean result is brought to 0 or 1 even when the operator
  // or the pair of types writes nothing below.
  TBooleanResultGuard Normalise(Result);
  if (Operator != eoEQ && Operator != eoNE) return;
  if (const std::optional<bool> Decided = EqualityNullRule(Operator, Left, Right)) {
    WriteBool(Result, *Decided);
    return;
  }
  const TValueClass LeftClass = ClassOf(Left);
  const TValueClass RightClass = ClassOf(Right);
  if (LeftClass == TValueClass::String && RightClass == TValueClass::String) {
    const int Order =
        OSCompareStrings(LocaleID, TextOf(Left), TextOf(Right), PartialLength, CaseInsensitive);
    WriteBool(Result, ComparisonHolds(Operator, Order));
  } else if (LeftClass == TValueClass::Untyped || RightClass == TValueClass::Untyped) {
    // The NULL literal equals only a NULL value.
    const TExpToken& Other = LeftClass == TValueClass::Untyped ? Right : Left;
    WriteBool(Result, Operator == eoEQ ? Other.ValueIsNull : !Other.ValueIsNull);
  }
}

}  // namespace vorlex
