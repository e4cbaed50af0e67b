#include "engine/cursor/filters/record_predicate.h"

#include "engine/expressions/filter/constant_values.h"
#include "engine/expressions/operators/comparison_rules.h"
#include "engine/expressions/operators/operand_values.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

using operand_values::ComparisonHolds;
using operand_values::ThreeWay;

// The bytes a stored value of a numeric type taken here occupies; 0 for
// the other types.
std::uint16_t NumericWidth(std::uint8_t DataType) {
  switch (DataType) {
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
      return 2;
    case VORLEX_TYPE_INT32:
      return 4;
    case VORLEX_TYPE_INT64:
    case VORLEX_TYPE_FLOAT:
      return 8;
    default:
      return 0;
  }
}

// A node whose boolean value the evaluator writes and reads back: one of
// another type, or without room for the value, reads differently.
bool HoldsBoolean(const TExpToken& Node) {
  return Node.DataType == VORLEX_TYPE_BOOL && Node.ValueData != nullptr &&
         Node.ValueBufferSize >= 2;
}

// The integer stored at Bytes in the integer type DataType, read the way
// the comparison operators read the node the column is copied into.
inline std::int64_t StoredInteger(std::uint8_t DataType, const std::uint8_t* Bytes) {
  return constant_values::IntegerOf(DataType, Bytes);
}

// A value of a type that converts to a double exactly, stored at Bytes.
inline double StoredDouble(std::uint8_t DataType, const std::uint8_t* Bytes) {
  if (DataType == VORLEX_TYPE_FLOAT) return value_bytes::ReadDouble(Bytes);
  return static_cast<double>(StoredInteger(DataType, Bytes));
}

// Whether every value of an operand converts to a double exactly: floats,
// integers of up to 32 bits, and integer constants of up to 53 bits.
bool ExactAsDouble(std::uint8_t DataType, bool Column, std::int64_t Integer) {
  constexpr std::int64_t DoubleIntegers = std::int64_t{1} << 53;
  if (DataType != VORLEX_TYPE_INT64) return true;
  return !Column && Integer >= -DoubleIntegers && Integer <= DoubleIntegers;
}

// A numeric value stored at Bytes as an extended float.
inline long double StoredExtended(std::uint8_t DataType, const std::uint8_t* Bytes) {
  if (DataType == VORLEX_TYPE_FLOAT) return value_bytes::ReadDouble(Bytes);
  return static_cast<long double>(StoredInteger(DataType, Bytes));
}

// Whether the comparison holds for the operator under the NULL rule that
// numbers are compared under: BothNull when both operands are NULL, else
// one is.
bool NullComparisonHolds(TExpOperator Operator, bool BothNull) {
  switch (Operator) {
    case eoEQ:
    case eoGE:
    case eoLE:
      return BothNull;
    case eoNE:
      return !BothNull;
    default:
      return false;
  }
}

}  // namespace

TRecordPredicate::TRecordPredicate(const TExpToken& Root, const TFieldLookup& Fields) {
  if (Add(Root, Fields) != 0) Steps.clear();
}

bool TRecordPredicate::TakeOperand(const TExpToken& Node, const TFieldLookup& Fields,
                                   TOperand& Operand) {
  const std::uint16_t Width = NumericWidth(Node.DataType);
  if (Width == 0) return false;
  Operand.DataType = Node.DataType;
  if (Node.TokenType == etFIELD) {
    const TFieldDefinition* Definition = Node.FieldNumber != 0 ? Fields(Node.FieldNumber) : nullptr;
    // The node is read in its own type from the stored bytes: only a
    // column stored in that type reads as its value.
    if (Definition == nullptr || Definition->DataType != Node.DataType ||
        Definition->PhysicalSize < Width)
      return false;
    Operand.Column = true;
    Operand.Offset = Definition->Offset;
    return true;
  }
  if (Node.TokenType != etCONST) return false;
  Operand.Null = Node.ValueIsNull;
  if (Node.DataType == VORLEX_TYPE_FLOAT) {
    Operand.Double = operand_values::DoubleOf(Node);
    Operand.Extended = Operand.Double;
  } else {
    Operand.Integer = operand_values::IntegerOf(Node);
    Operand.Double = static_cast<double>(Operand.Integer);
    Operand.Extended = static_cast<long double>(Operand.Integer);
  }
  return true;
}

std::int32_t TRecordPredicate::Add(const TExpToken& Node, const TFieldLookup& Fields) {
  if (!HoldsBoolean(Node)) return -1;
  const auto Index = static_cast<std::int32_t>(Steps.size());
  Steps.emplace_back();
  TStep Step;
  Step.Operator = Node.TokenOperator;
  if (Node.TokenType == etUNARY && Node.TokenOperator == eoNOT && Node.LeftToken != nullptr) {
    Step.Kind = TKind::Not;
    Step.Left = Add(*Node.LeftToken, Fields);
    if (Step.Left < 0) return -1;
  } else if (Node.TokenType == etBINARY &&
             (Node.TokenOperator == eoAND || Node.TokenOperator == eoOR) &&
             Node.LeftToken != nullptr && Node.RightToken != nullptr) {
    Step.Kind = Node.TokenOperator == eoAND ? TKind::And : TKind::Or;
    Step.Left = Add(*Node.LeftToken, Fields);
    if (Step.Left < 0) return -1;
    Step.Right = Add(*Node.RightToken, Fields);
    if (Step.Right < 0) return -1;
  } else if ((Node.TokenType == etBINARY || Node.TokenType == etCOMPARE) &&
             IsComparisonOperator(Node.TokenOperator) && Node.LeftToken != nullptr &&
             Node.RightToken != nullptr) {
    // A prepared comparison of a non-string left side is an ordinary one.
    Step.Kind = TKind::Compare;
    if (!TakeOperand(*Node.LeftToken, Fields, Step.First) ||
        !TakeOperand(*Node.RightToken, Fields, Step.Second))
      return -1;
    const TOperand& First = Step.First;
    const TOperand& Second = Step.Second;
    if (First.DataType != VORLEX_TYPE_FLOAT && Second.DataType != VORLEX_TYPE_FLOAT)
      Step.Numbers = TNumbers::Integers;
    else if (ExactAsDouble(First.DataType, First.Column, First.Integer) &&
             ExactAsDouble(Second.DataType, Second.Column, Second.Integer))
      Step.Numbers = TNumbers::Doubles;
    for (const int Order : {kCompareFailed, -1, 0, 1})
      if (ComparisonHolds(Step.Operator, Order)) Step.Holds |= std::uint8_t(1u << (Order + 2));
    Step.OneNull = NullComparisonHolds(Step.Operator, false);
    Step.BothNull = NullComparisonHolds(Step.Operator, true);
    Step.Test = TestFor(Step);
  } else {
    return -1;
  }
  Steps[static_cast<std::size_t>(Index)] = Step;
  return Index;
}

bool TRecordPredicate::Judge(std::int32_t Index, const std::uint8_t* Record) const {
  // The right operand of AND and OR is judged in the same call: a chain of
  // them (the usual shape) costs no call per link, and a comparison operand
  // is tested without one.
  const TStep* Step = &Steps[static_cast<std::size_t>(Index)];
  for (;;) {
    switch (Step->Kind) {
      case TKind::Compare:
        return Step->Test(*Step, Record);
      case TKind::Not:
        // A comparison is never NULL: NOT is the plain negation.
        return !Judge(Step->Left, Record);
      case TKind::And:
        if (!JudgeOperand(Step->Left, Record)) return false;
        break;
      case TKind::Or:
        if (JudgeOperand(Step->Left, Record)) return true;
        break;
    }
    Step = &Steps[static_cast<std::size_t>(Step->Right)];
  }
}

bool TRecordPredicate::JudgeOperand(std::int32_t Index, const std::uint8_t* Record) const {
  const TStep& Step = Steps[static_cast<std::size_t>(Index)];
  return Step.Kind == TKind::Compare ? Step.Test(Step, Record) : Judge(Index, Record);
}

template <std::uint8_t DataType>
bool TRecordPredicate::ColumnAgainstInteger(const TStep& Step, const std::uint8_t* Record) {
  const std::uint8_t* Field = Record + Step.First.Offset;
  if (Field[0] == 0) return Step.OneNull;
  const int Order = ThreeWay(StoredInteger(DataType, Field + 1), Step.Second.Integer);
  return (Step.Holds >> (Order + 2) & 1u) != 0;
}

template <std::uint8_t DataType>
bool TRecordPredicate::ColumnAgainstDouble(const TStep& Step, const std::uint8_t* Record) {
  const std::uint8_t* Field = Record + Step.First.Offset;
  if (Field[0] == 0) return Step.OneNull;
  const int Order = ThreeWay(StoredDouble(DataType, Field + 1), Step.Second.Double);
  return (Step.Holds >> (Order + 2) & 1u) != 0;
}

bool (*TRecordPredicate::TestFor(const TStep& Step))(const TStep&, const std::uint8_t*) {
  if (!Step.First.Column || Step.Second.Column || Step.Second.Null) return Compare;
  const std::uint8_t DataType = Step.First.DataType;
  if (Step.Numbers == TNumbers::Integers) {
    switch (DataType) {
      case VORLEX_TYPE_INT16:
        return ColumnAgainstInteger<VORLEX_TYPE_INT16>;
      case VORLEX_TYPE_UINT16:
        return ColumnAgainstInteger<VORLEX_TYPE_UINT16>;
      case VORLEX_TYPE_INT32:
        return ColumnAgainstInteger<VORLEX_TYPE_INT32>;
      default:
        return ColumnAgainstInteger<VORLEX_TYPE_INT64>;
    }
  }
  if (Step.Numbers == TNumbers::Doubles) {
    switch (DataType) {
      case VORLEX_TYPE_INT16:
        return ColumnAgainstDouble<VORLEX_TYPE_INT16>;
      case VORLEX_TYPE_UINT16:
        return ColumnAgainstDouble<VORLEX_TYPE_UINT16>;
      case VORLEX_TYPE_INT32:
        return ColumnAgainstDouble<VORLEX_TYPE_INT32>;
      default:
        return ColumnAgainstDouble<VORLEX_TYPE_FLOAT>;
    }
  }
  return Compare;
}

bool TRecordPredicate::Compare(const TStep& Step, const std::uint8_t* Record) {
  const TOperand& First = Step.First;
  const TOperand& Second = Step.Second;
  const bool FirstNull = First.Column ? Record[First.Offset] == 0 : First.Null;
  const bool SecondNull = Second.Column ? Record[Second.Offset] == 0 : Second.Null;
  if (FirstNull || SecondNull) return FirstNull && SecondNull ? Step.BothNull : Step.OneNull;
  int Order = 0;
  const std::uint8_t* FirstBytes = Record + First.Offset + 1;
  const std::uint8_t* SecondBytes = Record + Second.Offset + 1;
  switch (Step.Numbers) {
    case TNumbers::Integers:
      Order =
          ThreeWay(First.Column ? StoredInteger(First.DataType, FirstBytes) : First.Integer,
                   Second.Column ? StoredInteger(Second.DataType, SecondBytes) : Second.Integer);
      break;
    case TNumbers::Doubles:
      Order = ThreeWay(First.Column ? StoredDouble(First.DataType, FirstBytes) : First.Double,
                       Second.Column ? StoredDouble(Second.DataType, SecondBytes) : Second.Double);
      break;
    case TNumbers::Extended:
      Order =
          ThreeWay(First.Column ? StoredExtended(First.DataType, FirstBytes) : First.Extended,
                   Second.Column ? StoredExtended(Second.DataType, SecondBytes) : Second.Extended);
      break;
  }
  return (Step.Holds >> (Order + 2) & 1u) != 0;
}

}  // namespace vorlex
