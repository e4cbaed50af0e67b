#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/expressions/operators/operand_values.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

using namespace operand_values;

// Unary minus (Negate) or plus of a value by its type; other types are left
// alone.
void EvaluateSign(const TExpToken& Operand, TExpToken& Result, bool Negate) {
  const auto Signed = [Negate](std::uint64_t Value) { return Negate ? 0 - Value : Value; };
  switch (Operand.DataType) {
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
      WriteInt16(Result, Signed(WordOf(Operand)));
      break;
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
      WriteInt32(Result, Signed(static_cast<std::uint64_t>(Int32Of(Operand))));
      break;
    case VORLEX_TYPE_INT64:
      WriteInt64(Result, Signed(static_cast<std::uint64_t>(IntegerOf(Operand))));
      break;
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP: {
      const double Value = DoubleOf(Operand);
      WriteFloat(Result, Negate ? -Value : Value, {Value});
      break;
    }
    case VORLEX_TYPE_BCD: {
      const TWideInt Value = CurrOf(Operand);
      WriteCurr(Result, Negate ? -Value : Value, Operand.Scale);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void EvaluateUnary(TExpOperator Operator, const TExpToken& Operand, TExpToken& Result) {
  TBooleanResultGuard Normalise(Result);
  switch (Operator) {
    case eoNOT:
      // No NULL test: a NULL operand reads as zero data, so NOT NULL is true.
      WriteBool(Result, WordOf(Operand) == 0);
      break;
    case eoMINUS:
    case eoPLUS:
      if (Operand.ValueIsNull) {
        Result.ValueIsNull = true;  // data untouched
        break;
      }
      EvaluateSign(Operand, Result, Operator == eoMINUS);
      break;
    default:
      break;
  }
}

}  // namespace vorlex
