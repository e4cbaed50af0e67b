#include "engine/cursor/filters/record_predicate.h"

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

bool IsComparison(TExpOperator Operator) {
  switch (Operator) {
    case eoEQ:
    case eoNE:
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      return true;
    default:
      return false;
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
  switch (DataType) {
    case VORLEX_TYPE_INT16:
      return value_bytes::ReadSigned(Bytes, 2);
    case VORLEX_TYPE_UINT16:
      return static_cast<std::int64_t>(value_bytes::ReadUnsigned(Bytes, 2));
    case VORLEX_TYPE_INT32:
      return value_bytes::ReadSigned(Bytes, 4);
    default:
      return value_bytes::ReadSigned(Bytes, 8);
  }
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
    Operand.Extended = operand_values::DoubleOf(Node);
  } else {
    Operand.Integer = operand_values::IntegerOf(Node);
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
             IsComparison(Node.TokenOperator) && Node.LeftToken != nullptr &&
             Node.RightToken != nullptr) {
    // A prepared comparison of a non-string left side is an ordinary one.
    Step.Kind = TKind::Compare;
    if (!TakeOperand(*Node.LeftToken, Fields, Step.First) ||
        !TakeOperand(*Node.RightToken, Fields, Step.Second))
      return -1;
    Step.Integers =
        Step.First.DataType != VORLEX_TYPE_FLOAT && Step.Second.DataType != VORLEX_TYPE_FLOAT;
    for (const int Order : {kCompareFailed, -1, 0, 1})
      if (ComparisonHolds(Step.Operator, Order)) Step.Holds |= std::uint8_t(1u << (Order + 2));
    Step.OneNull = NullComparisonHolds(Step.Operator, false);
    Step.BothNull = NullComparisonHolds(Step.Operator, true);
  } else {
    return -1;
  }
  Steps[static_cast<std::size_t>(Index)] = Step;
  return Index;
}

bool TRecordPredicate::Judge(std::int32_t Index, const std::uint8_t* Record) const {
  const TStep& Step = Steps[static_cast<std::size_t>(Index)];
  switch (Step.Kind) {
    case TKind::And:
      return Judge(Step.Left, Record) && Judge(Step.Right, Record);
    case TKind::Or:
      return Judge(Step.Left, Record) || Judge(Step.Right, Record);
    case TKind::Not:
      // A comparison is never NULL: NOT is the plain negation.
      return !Judge(Step.Left, Record);
    case TKind::Compare:
      break;
  }
  return Compare(Step, Record);
}

bool TRecordPredicate::Compare(const TStep& Step, const std::uint8_t* Record) {
  const TOperand& First = Step.First;
  const TOperand& Second = Step.Second;
  const bool FirstNull = First.Column ? Record[First.Offset] == 0 : First.Null;
  const bool SecondNull = Second.Column ? Record[Second.Offset] == 0 : Second.Null;
  if (FirstNull || SecondNull) return FirstNull && SecondNull ? Step.BothNull : Step.OneNull;
  int Order = 0;
  if (Step.Integers) {
    const std::int64_t Left =
        First.Column ? StoredInteger(First.DataType, Record + First.Offset + 1) : First.Integer;
    const std::int64_t Right =
        Second.Column ? StoredInteger(Second.DataType, Record + Second.Offset + 1) : Second.Integer;
    Order = ThreeWay(Left, Right);
  } else {
    const long double Left =
        First.Column ? StoredExtended(First.DataType, Record + First.Offset + 1) : First.Extended;
    const long double Right = Second.Column
                                  ? StoredExtended(Second.DataType, Record + Second.Offset + 1)
                                  : Second.Extended;
    Order = ThreeWay(Left, Right);
  }
  return (Step.Holds >> (Order + 2) & 1u) != 0;
}

}  // namespace vorlex
