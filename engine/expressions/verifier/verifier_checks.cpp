// Operand checks, result-type rules and the errors of the verifier.
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// INT32 counts as small here: these are the types whose arithmetic among themselves yields INT32,
// while INT64 is kept apart because it widens the result.
bool IsSmallInteger(std::uint8_t Type) {
  return Type == VORLEX_TYPE_INT16 || Type == VORLEX_TYPE_INT32 || Type == VORLEX_TYPE_UINT16;
}

bool IsInteger(std::uint8_t Type) {
  return IsSmallInteger(Type) || Type == VORLEX_TYPE_INT64;
}

bool IsNumeric(std::uint8_t Type) {
  return IsInteger(Type) || Type == VORLEX_TYPE_FLOAT || Type == VORLEX_TYPE_BCD;
}

// The arithmetic of numbers shared by +, - and *; 0 when the pair is not one.
std::uint8_t NumberResult(std::uint8_t Left, std::uint8_t Right) {
  // Every pairing of numeric types is covered in both orders, so 0 means that at least one side is
  // not a number. INT64 wins over the smaller integers, BCD over integers and FLOAT over
  // everything, so BCD * FLOAT is FLOAT.
  if (IsSmallInteger(Left) && IsSmallInteger(Right)) return VORLEX_TYPE_INT32;
  if ((IsSmallInteger(Left) && Right == VORLEX_TYPE_INT64) ||
      (Left == VORLEX_TYPE_INT64 && IsInteger(Right))) {
    return VORLEX_TYPE_INT64;
  }
  if (IsInteger(Left) && Right == VORLEX_TYPE_FLOAT) return VORLEX_TYPE_FLOAT;
  if (IsInteger(Left) && Right == VORLEX_TYPE_BCD) return VORLEX_TYPE_BCD;
  if (Left == VORLEX_TYPE_FLOAT && (IsNumeric(Right))) return VORLEX_TYPE_FLOAT;
  if (Left == VORLEX_TYPE_BCD && (IsInteger(Right) || Right == VORLEX_TYPE_BCD)) {
    return VORLEX_TYPE_BCD;
  }
  if (Left == VORLEX_TYPE_BCD && Right == VORLEX_TYPE_FLOAT) return VORLEX_TYPE_FLOAT;
  return 0;
}

// One ordered lookup of the result table; 0 when the pair is not listed.
std::uint8_t OrderedResult(TExpOperator Operator, std::uint8_t Left, std::uint8_t Right) {
  // Mixed pairs may be listed in one order only, because GetBinaryResultDataType asks again with
  // the sides exchanged. The table does not judge whether an operand order is legal; that is left
  // to CheckBinaryTypes.
  switch (Operator) {
    case eoADD:
      // Must come before the next test, which also matches two strings and would turn them into a
      // BLOB.
      if (Left == VORLEX_TYPE_ZSTRING && Right == VORLEX_TYPE_ZSTRING) return VORLEX_TYPE_ZSTRING;
      if ((Left == VORLEX_TYPE_ZSTRING || Left == VORLEX_TYPE_BLOB) &&
          (Right == VORLEX_TYPE_ZSTRING || Right == VORLEX_TYPE_BLOB)) {
        return VORLEX_TYPE_BLOB;
      }
      if (Left == VORLEX_TYPE_DATE && IsInteger(Right)) return VORLEX_TYPE_DATE;
      if (IsInteger(Left) && Right == VORLEX_TYPE_TIME) return VORLEX_TYPE_TIME;
      if (IsInteger(Left) && Right == VORLEX_TYPE_TIMESTAMP) return VORLEX_TYPE_TIMESTAMP;
      if (Left == VORLEX_TYPE_TIME && IsInteger(Right)) return VORLEX_TYPE_TIME;
      if (Left == VORLEX_TYPE_TIMESTAMP && IsInteger(Right)) return VORLEX_TYPE_TIMESTAMP;
      return NumberResult(Left, Right);
    case eoSUB:
      // The difference of two dates is a count, while a date less an integer stays a date; times
      // follow the same scheme.
      if (Left == VORLEX_TYPE_DATE && Right == VORLEX_TYPE_DATE) return VORLEX_TYPE_INT32;
      if (Left == VORLEX_TYPE_DATE && IsInteger(Right)) return VORLEX_TYPE_DATE;
      if (Left == VORLEX_TYPE_TIME && Right == VORLEX_TYPE_TIME) return VORLEX_TYPE_INT32;
      if (Left == VORLEX_TYPE_TIME && IsInteger(Right)) return VORLEX_TYPE_TIME;
      if (Left == VORLEX_TYPE_TIMESTAMP &&
          (Right == VORLEX_TYPE_DATE || Right == VORLEX_TYPE_TIME ||
           Right == VORLEX_TYPE_TIMESTAMP)) {
        // Subtracting any date or time value from a timestamp gives FLOAT, unlike the INT32 of two
        // dates or two times.
        return VORLEX_TYPE_FLOAT;
      }
      if (Left == VORLEX_TYPE_TIMESTAMP && IsInteger(Right)) return VORLEX_TYPE_TIMESTAMP;
      return NumberResult(Left, Right);
    case eoMUL:
      return NumberResult(Left, Right);
    case eoDIV:
      // Division of integers leaves the integers: INT32 / INT32 is FLOAT. NumberResult would
      // answer INT32, so this test has to run first.
      if (IsInteger(Left) && (IsInteger(Right) || Right == VORLEX_TYPE_FLOAT)) {
        return VORLEX_TYPE_FLOAT;
      }
      if (IsInteger(Left) && Right == VORLEX_TYPE_BCD) return VORLEX_TYPE_BCD;
      return NumberResult(Left, Right);
    case eoMOD:
      // Only integers have a remainder type; FLOAT or BCD on either side ends in 0 in both
      // lookups.
      if (IsSmallInteger(Left) && IsSmallInteger(Right)) return VORLEX_TYPE_INT32;
      if ((IsSmallInteger(Left) && Right == VORLEX_TYPE_INT64) ||
          (Left == VORLEX_TYPE_INT64 && IsInteger(Right))) {
        return VORLEX_TYPE_INT64;
      }
      return 0;
    default:
      return 0;
  }
}

// Looks for the money subtype on both sides but tests only one side's data type, so
// GetBinaryResultSubType calls it once for each side.
bool CurrencyRule(std::uint8_t LeftSubType, std::uint8_t RightType, std::uint8_t RightSubType) {
  return (LeftSubType == VORLEX_SUBTYPE_MONEY || RightSubType == VORLEX_SUBTYPE_MONEY) &&
         IsNumeric(RightType);
}

bool IsString(const TExpToken* Node) {
  return Node->DataType == VORLEX_TYPE_ZSTRING;
}

// The pair the second of two values sharing a type must fall in, chosen by
// the first one's type; null leaves the second unchecked. Used for = and <>
// and for argument lists; Ordering and Adding switch to the rules of <, >,
// <=, >= and of +.
const TTypePair* CompanionPair(const TExpToken* First, const TExpToken* Second, bool Arguments) {
  switch (First->DataType) {
    case VORLEX_TYPE_ZSTRING:
      // The second value's own type picks the pair. A string is held to the string subtypes alone,
      // while anything else is measured against strings and memos, so the error names both.
      return IsString(Second) ? &TypePairs::Str() : &TypePairs::StrMemo();
    case VORLEX_TYPE_BLOB:
      if (First->SubType == VORLEX_SUBTYPE_MEMO) {
        if (IsString(Second)) return &TypePairs::Str();
        return Arguments ? &TypePairs::Memo() : &TypePairs::StrMemo();
      }
      // Outside argument lists a BLOB that is not a memo has no valid partner: None rejects every
      // typed value, and only an untyped one passes with AllowNull. In argument lists it may stand
      // beside any kind of BLOB.
      return Arguments ? &TypePairs::Blobs() : &TypePairs::None();
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIMESTAMP:
      return &TypePairs::Dts();
    case VORLEX_TYPE_TIME:
      return &TypePairs::Time();
    case VORLEX_TYPE_BOOL:
      // Booleans and integers accept each other, but a boolean does not accept FLOAT or BCD, nor
      // do those accept a boolean.
      return &TypePairs::IntB();
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      return &TypePairs::NumB();
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_BCD:
      return &TypePairs::Num();
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return &TypePairs::Byt();
    default:
      // Reached for an untyped first value, which says nothing about what the second must be.
      return nullptr;
  }
}

}  // namespace

void TExpressionVerifier::CheckTypes(TExpToken* Node, const TTypeSet& DataTypes,
                                     const TTypeSet& SubTypes, bool AllowNull) {
  // Tested first because data type 0 is in none of the named pairs; without AllowNull an untyped
  // node falls through to the error.
  if (AllowNull && Node->DataType == 0) return;
  if (DataTypes.test(Node->DataType) && SubTypes.test(Node->SubType)) return;
  ExpectedTypesError(Node, DataTypes, SubTypes);
}

void TExpressionVerifier::CheckUnaryTypes(TExpOperator Operator, TExpToken* Node, bool AllowNull) {
  // NOT takes a strict boolean, and integers do not pass here although CheckBooleanTypes lets them
  // through. Operators other than NOT, MINUS and PLUS are not checked.
  if (Operator == eoNOT) {
    CheckTypes(Node, TypePairs::Bool(), AllowNull);
  } else if (Operator == eoMINUS || Operator == eoPLUS) {
    CheckTypes(Node, TypePairs::Num(), AllowNull);
  }
}

void TExpressionVerifier::CheckBinaryTypes(TExpOperator Operator, TExpToken* Left, TExpToken* Right,
                                           bool AllowNull) {
  // The left operand is checked first and its type then selects the pair for the right one; while
  // this stays null, the right operand is not checked.
  const TTypePair* RightPair = nullptr;
  const std::uint8_t Type = Left->DataType;
  switch (Operator) {
    case eoAND:
    case eoOR:
      CheckTypes(Left, TypePairs::Bool(), AllowNull);
      // CheckTypes has raised for other types by now, so the left side is either BOOL or untyped;
      // an untyped one leaves the right side unchecked.
      if (Type == VORLEX_TYPE_BOOL) RightPair = &TypePairs::Bool();
      break;
    case eoEQ:
    case eoNE:
      CheckTypes(Left, TypePairs::Any(), AllowNull);
      RightPair = CompanionPair(Left, Right, false);
      break;
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      // Ord leaves booleans out. The right side of a number must then be a number too, which is
      // why Num replaces the companion pair here: that one would let a boolean stand beside an
      // integer.
      CheckTypes(Left, TypePairs::Ord(), AllowNull);
      // Ordered bytes must meet bytes as they must for = and <>.
      RightPair = IsNumeric(Type) ? &TypePairs::Num() : CompanionPair(Left, Right, false);
      break;
    case eoADD:
      CheckTypes(Left, TypePairs::AddL(), AllowNull);
      // Dates and times move by whole numbers only. An integer on the left accepts a date on the
      // right, so both 1 + date and date + 1 pass, whereas FLOAT or BCD fails beside a date in
      // either order.
      if (Type == VORLEX_TYPE_DATE || Type == VORLEX_TYPE_TIME || Type == VORLEX_TYPE_TIMESTAMP) {
        RightPair = &TypePairs::Int();
      } else if (IsInteger(Type)) {
        RightPair = &TypePairs::NumDt();
      } else if (Type == VORLEX_TYPE_FLOAT || Type == VORLEX_TYPE_BCD) {
        RightPair = &TypePairs::Num();
      } else {
        // Strings and BLOBs get here, and so does an untyped left side, for which CompanionPair
        // answers null.
        RightPair = CompanionPair(Left, Right, false);
      }
      break;
    case eoSUB:
      CheckTypes(Left, TypePairs::NumDt(), AllowNull);
      // Subtraction depends on order: a date accepts a date or an integer on its right, but a
      // number accepts only numbers, so 1 - date is refused although 1 + date is allowed.
      if (Type == VORLEX_TYPE_DATE) {
        RightPair = &TypePairs::DateInt();
      } else if (Type == VORLEX_TYPE_TIME) {
        RightPair = &TypePairs::TimeInt();
      } else if (Type == VORLEX_TYPE_TIMESTAMP) {
        RightPair = &TypePairs::TsInt();
      } else if (IsNumeric(Type)) {
        RightPair = &TypePairs::Num();
      }
      break;
    case eoMUL:
    case eoDIV:
      CheckTypes(Left, TypePairs::Num(), AllowNull);
      // The pair does not depend on the left type, so the right operand is checked even when the
      // left one is untyped.
      RightPair = &TypePairs::Num();
      break;
    case eoMOD:
      CheckTypes(Left, TypePairs::Int(), AllowNull);
      RightPair = &TypePairs::Int();
      break;
    default:
      break;
  }
  if (RightPair != nullptr) CheckTypes(Right, *RightPair, AllowNull);
}

void TExpressionVerifier::CheckArgumentTypes(TExpToken* First, TExpToken* Second, bool AllowNull) {
  CheckTypes(First, TypePairs::Any(), AllowNull);
  // Passing true lets two BLOBs that are not memos stand together in an argument list, which = and
  // <> refuse. With an untyped first argument there is no pair and the second goes unchecked.
  if (const TTypePair* Pair = CompanionPair(First, Second, true)) {
    CheckTypes(Second, *Pair, AllowNull);
  }
}

void TExpressionVerifier::CheckCastTypes(TExpToken* Source, TExpToken* Cast, bool AllowNull) {
  // The target's data type only: a wide-string target is a valid CAST.
  if (!TypePairs::Any().DataTypes.test(Cast->DataType)) {
    ExpectedTypesError(Cast, TypePairs::Any().DataTypes, TypePairs::Any().SubTypes);
  }
  switch (Cast->DataType) {
    case VORLEX_TYPE_DATE:
      // The subtypes 0 and 31 must cover all source types at once. Data type 10 is left out, so a
      // time alone cannot become a date.
      CheckTypes(Source, MakeTypePair({1, 2, 9, 11, 15}, {0, 31}), AllowNull);
      break;
    case VORLEX_TYPE_BOOL:
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_BCD:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      // Numeric and boolean targets share one list: either converts to the other, but dates and
      // times are not accepted as sources.
      CheckTypes(Source, MakeTypePair({1, 4, 5, 6, 7, 8, 9, 12, 15, 18}, {0, 21, 29, 31}),
                 AllowNull);
      break;
    case VORLEX_TYPE_TIME:
      // The mirror of the date case: a plain date, data type 2, is not accepted as a source, while
      // a timestamp, 11, is.
      CheckTypes(Source, MakeTypePair({1, 9, 10, 11, 15}, {0, 31}), AllowNull);
      break;
    case VORLEX_TYPE_TIMESTAMP:
      CheckTypes(Source, MakeTypePair({1, 2, 9, 10, 11, 15}, {0, 31}), AllowNull);
      break;
    default:
      // The remaining targets, strings among them, put no limit on the source.
      break;
  }
}

void TExpressionVerifier::CheckStringTypes(TExpToken* Node, bool AllowNull) {
  // Two separate pairs are stricter than StrMemo, which would also pass data type 3 with subtype
  // 0. A node that is neither string nor BLOB is measured against Memo, so its error asks for a
  // memo.
  CheckTypes(Node, IsString(Node) ? TypePairs::Str() : TypePairs::Memo(), AllowNull);
}
void TExpressionVerifier::CheckBlobTypes(TExpToken* Node, bool AllowNull) {
  CheckTypes(Node, TypePairs::Blobs(), AllowNull);
}
void TExpressionVerifier::CheckStringNumericDateTimeTypes(TExpToken* Node, bool AllowNull) {
  CheckTypes(Node, TypePairs::Sndt(), AllowNull);
}
void TExpressionVerifier::CheckBooleanTypes(TExpToken* Node, bool AllowNull) {
  // Integers pass as well as booleans, in contrast to the operands of NOT, AND and OR.
  CheckTypes(Node, TypePairs::IntB(), AllowNull);
}
void TExpressionVerifier::CheckNumericTypes(TExpToken* Node, bool AllowNull) {
  CheckTypes(Node, TypePairs::Num(), AllowNull);
}
void TExpressionVerifier::CheckNumericDateTimeTypes(TExpToken* Node, bool AllowNull) {
  CheckTypes(Node, TypePairs::NumDt(), AllowNull);
}
void TExpressionVerifier::CheckIntegerTypes(TExpToken* Node, bool AllowNull) {
  CheckTypes(Node, TypePairs::Int(), AllowNull);
}
void TExpressionVerifier::CheckDateTimeTypes(TExpToken* Node, bool AllowNull) {
  CheckTypes(Node, TypePairs::Dtt(), AllowNull);
}

void TExpressionVerifier::CheckFieldTokenType(TExpToken* Node) {
  // Judges the kind of node rather than its data type, so there is no allowance for NULL.
  if (Node->TokenType != etFIELD) ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
}
void TExpressionVerifier::CheckConstantTokenType(TExpToken* Node) {
  if (Node->TokenType != etCONST) ExpectedTokenTypesError(Node, ExpTokenTypeBit(etCONST));
}
void TExpressionVerifier::CheckFieldConstantTokenType(TExpToken* Node) {
  if (Node->TokenType != etFIELD && Node->TokenType != etCONST) {
    ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD) | ExpTokenTypeBit(etCONST));
  }
}

std::uint8_t TExpressionVerifier::GetUnaryResultDataType(TExpOperator Operator,
                                                         std::uint8_t Operand) {
  // NOT is BOOL even over an untyped operand, while the signs pass on the operand's type,
  // including 0.
  return Operator == eoNOT ? VORLEX_TYPE_BOOL : Operand;
}

std::uint8_t TExpressionVerifier::GetUnaryResultSubType(TExpOperator Operator,
                                                        std::uint8_t OperandSubType) {
  // Keeping the subtype means that a negated money value is still money.
  return Operator == eoNOT ? VORLEX_SUBTYPE_NONE : OperandSubType;
}

std::uint8_t TExpressionVerifier::GetBinaryResultDataType(TExpOperator Operator, std::uint8_t Left,
                                                          std::uint8_t Right) {
  // Settled without the table, which has no entries for these operators and would answer 0; the
  // result is BOOL even when an operand is untyped.
  if (IsComparisonOperator(Operator) || Operator == eoAND || Operator == eoOR)
    return VORLEX_TYPE_BOOL;
  const std::uint8_t Result = OrderedResult(Operator, Left, Right);
  // For INT32 + DATE the first lookup finds nothing and the second, as DATE + INT32, answers DATE.
  // A result of 0 means that neither order is listed, as with an untyped operand.
  return Result != 0 ? Result : OrderedResult(Operator, Right, Left);
}

std::uint8_t TExpressionVerifier::GetBinaryResultSubType(TExpOperator Operator,
                                                         std::uint8_t LeftType,
                                                         std::uint8_t LeftSubType,
                                                         std::uint8_t RightType,
                                                         std::uint8_t RightSubType) {
  // Joining text with a BLOB always gives a memo, whatever subtypes the operands had.
  if (Operator == eoADD && (LeftType == VORLEX_TYPE_BLOB || RightType == VORLEX_TYPE_BLOB)) {
    return VORLEX_SUBTYPE_MEMO;
  }
  if (Operator == eoADD || Operator == eoSUB || Operator == eoMUL || Operator == eoDIV) {
    // The two calls together ask for the money subtype on either side and a numeric type on at
    // least one, so money * INT32 and INT32 * money are both money.
    if (CurrencyRule(LeftSubType, RightType, RightSubType) ||
        CurrencyRule(RightSubType, LeftType, LeftSubType)) {
      return VORLEX_SUBTYPE_MONEY;
    }
  }
  // Other subtypes do not survive an operation: an AutoInc value plus 1 is a plain integer, and
  // two joined FixedChar values are an ordinary string.
  return VORLEX_SUBTYPE_NONE;
}

void TExpressionVerifier::ExpectedTypesError(TExpToken* Node, const TTypeSet& DataTypes,
                                             const TTypeSet& SubTypes) {
  ExpectedExpressionError(Node, DescribeTypePair(DataTypes, SubTypes));
}

void TExpressionVerifier::ExpectedTokenTypesError(TExpToken* Node, TExpTokenTypeSet Kinds) {
  ExpectedExpressionError(Node, DescribeTokenTypes(Kinds));
}

void TExpressionVerifier::ExpectedExpressionError(TExpToken* Node, const std::string& What) {
  // Reports the node's own position and text, so for a compound operand the message shows its
  // operator token.
  GeneralError(Node->SourceLine, Node->SourceColumn,
               "Expected " + What + " but instead found " + Node->TokenText);
}

void TExpressionVerifier::GeneralError(std::int32_t Line, std::int32_t Column,
                                       const std::string& Message) {
  // Every error of this group ends here. Callers such as CheckTypes have no return after the error
  // call, so control must not come back; ErrorCode and the context names have to be set before the
  // first check.
  RaiseEngineError(ErrorCode, {.DatabaseName = ContextDatabaseName,
                               .TableName = ContextTableName,
                               .Message = ShortString(Message + " in " + ContextName),
                               .Line = Line,
                               .Column = Column});
}

void TExpressionVerifier::GeneralError(TExpToken* Node, const std::string& Message) {
  // Uses the position of the token that GetLeftMostToken finds instead of the node's own, which is
  // where this overload differs from ExpectedExpressionError.
  const TExpToken* At = GetLeftMostToken(Node);
  GeneralError(At->SourceLine, At->SourceColumn, Message);
}

}  // namespace vorlex
