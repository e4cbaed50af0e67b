// The walk over a tree: operators, predicates, columns and constants, the
// literal conversions, the boolean rewrite and the sizing of CAST targets.
#include "engine/expressions/verifier/expression_verifier.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/verifier_values.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

constexpr std::int32_t kMaxLength = 512;
const std::string kLengthMessage =
    std::string("Length argument must be greater than 0 and less than or equal to ")
        .append(std::to_string(kMaxLength));
const char* const kScaleMessage =
    "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0";

// Whether a node below Parent stands where a truth value is expected. No parent means the root, so
// a filter made of one bare column counts too.
bool IsBooleanParent(const TExpToken* Parent) {
  return Parent == nullptr || Parent->TokenOperator == eoNOT || Parent->TokenOperator == eoAND ||
         Parent->TokenOperator == eoOR;
}

bool IsDateTime(std::uint8_t Type) {
  return Type == VORLEX_TYPE_DATE || Type == VORLEX_TYPE_TIME || Type == VORLEX_TYPE_TIMESTAMP;
}

}  // namespace

TExpressionVerifier::TExpressionVerifier(void* Owner) : FOwner(Owner) {}

void TExpressionVerifier::SetFieldCallback(void* UserValue, TVerifierFieldCallback Callback) {
  FFieldUserValue = UserValue;
  FFieldCallback = Callback;
}

void TExpressionVerifier::VerifyExpression(TExpToken* Root, bool Transform, bool AllowNull) {
  if (Root != nullptr) VerifyNextToken(Root, nullptr, Transform, AllowNull);
}

// Types flow upwards: children are verified first, and an operator's type and size follow from
// theirs. The parent link is set before anything else because TransformBooleanExpression decides
// by it. Rewrites change a node in place, so pointers to it held by callers stay valid.
void TExpressionVerifier::VerifyNextToken(TExpToken* Node, TExpToken* Parent, bool Transform,
                                          bool AllowNull) {
  Node->ParentToken = Parent;
  switch (Node->TokenType) {
    case etUNARY:
      VerifyUnary(Node, Transform, AllowNull);
      break;
    case etBINARY:
    case etCOMPARE:
      VerifyBinary(Node, Transform, AllowNull);
      break;
    case etEXTBINARY:
      VerifyExtBinary(Node, Transform, AllowNull);
      break;
    case etFIELD:
      if (Node->FieldName != "*" && FFieldCallback != nullptr &&
          !FFieldCallback(FFieldUserValue, Node)) {
        ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
      }
      TransformBooleanExpression(Node, Transform);
      break;
    case etCONST:
      TransformBooleanExpression(Node, Transform);
      break;
    case etFUNC:
      VerifyFunction(Node, Transform, AllowNull);
      break;
    default:
      break;
  }
}

void TExpressionVerifier::VerifyUnary(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Operand = Node->LeftToken;
  if (Operand == nullptr) ExpectedExpressionError(Node, "expression");
  VerifyNextToken(Operand, Node, Transform, AllowNull);
  CheckUnaryTypes(Node->TokenOperator, Operand, AllowNull);
  // Read only after the visit, which may have changed the operand: with Transform set, an integer
  // column below NOT is by now a boolean comparison with TRUE.
  Node->DataType = GetUnaryResultDataType(Node->TokenOperator, Operand->DataType);
  Node->SubType = GetUnaryResultSubType(Node->TokenOperator, Operand->SubType);
  if (Node->TokenOperator == eoNOT) {
    SetVerifiedSize(Node, 2, 0);
  } else {
    SetVerifiedSize(Node, Operand->DataSize, Operand->Scale);
  }
}

void TExpressionVerifier::VerifyBinary(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Left = Node->LeftToken;
  TExpToken* Right = Node->RightToken;
  if (Left == nullptr || Right == nullptr) ExpectedExpressionError(Node, "expression");
  VerifyNextToken(Left, Node, Transform, AllowNull);
  VerifyNextToken(Right, Node, Transform, AllowNull);
  // The literal may stand on either side, so both directions are tried; at most one acts, since a
  // converted literal is no longer a string. This precedes the type check, which would otherwise
  // see a date beside a string.
  VerifyDateTimeLiteral(Left, Right);
  VerifyDateTimeLiteral(Right, Left);
  const TExpOperator Operator = Node->TokenOperator;
  CheckBinaryTypes(Operator, Left, Right, AllowNull);
  Node->DataType = GetBinaryResultDataType(Operator, Left->DataType, Right->DataType);
  Node->SubType = GetBinaryResultSubType(Operator, Left->DataType, Left->SubType, Right->DataType,
                                         Right->SubType);
  auto IsText = [](const TExpToken* Side) {
    return Side->DataType == VORLEX_TYPE_ZSTRING || Side->DataType == VORLEX_TYPE_BLOB;
  };
  if (Operator == eoADD && IsText(Left) && IsText(Right)) {
    // Each string size counts a terminator and the joined text needs one: sizes 3 and 4 ('ab' and
    // 'cde') give 6.
    SetVerifiedSize(Node, std::int64_t{Left->DataSize} + Right->DataSize - 1, 0);
  } else if (Node->DataType == VORLEX_TYPE_ZSTRING) {
    SetVerifiedSize(Node, std::max(Left->DataSize, Right->DataSize), 0);
  } else if (Node->DataType == VORLEX_TYPE_BCD) {
    SetVerifiedSize(Node, VORLEX_BCD_SIZE, std::max(Left->Scale, Right->Scale));
  } else {
    SetVerifiedSize(Node, FixedTypeSize(Node->DataType), 0);
  }
}

// Argument 0 must be present for every operator and is verified before the switch; each case then
// visits the remaining arguments with its own checks. Whatever the operator, the result is a
// 16-bit boolean.
void TExpressionVerifier::VerifyExtBinary(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* First = VerifyArgument(Node, 0, Transform, AllowNull);
  if (First == nullptr) ExpectedExpressionError(Node, "expression");
  switch (Node->TokenOperator) {
    case eoLIKE:
    case eoNOTLIKE:
      CheckStringTypes(First, AllowNull);
      RequireArgument(Node, 1);
      CheckStringTypes(VerifyArgument(Node, 1, Transform, AllowNull), AllowNull);
      if (TExpToken* Escape = VerifyArgument(Node, 2, Transform, AllowNull)) {
        CheckStringTypes(Escape, AllowNull);
      }
      break;
    case eoSUBIN:
    case eoNOTSUBIN: {
      TExpToken* Query = VerifyArgument(Node, 1, Transform, AllowNull);
      if (Query == nullptr) ExpectedExpressionError(Node, "expression");
      VerifyDateTimeLiteral(First, Query);
      VerifyDateTimeLiteral(Query, First);
      CheckBinaryTypes(eoEQ, First, Query, AllowNull);
      break;
    }
    case eoIN:
    case eoNOTIN:
    case eoBETWEEN:
    case eoNOTBETWEEN: {
      // Every value is compared with the first.
      if (Node->Arguments.size() < 2) ExpectedExpressionError(Node, "expression");
      // For x IN (1, 2, 3) the pairs are x and 1, x and 2, x and 3; the values are not checked
      // against each other. The visit comes before the literal conversions, which look at the type
      // of Value.
      for (int Index = 1; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
        TExpToken* Value = RequireArgument(Node, Index);
        VerifyNextToken(Value, Node, Transform, AllowNull);
        VerifyDateTimeLiteral(First, Value);
        VerifyDateTimeLiteral(Value, First);
        CheckBinaryTypes(eoEQ, First, Value, AllowNull);
      }
      break;
    }
    default:
      for (int Index = 1; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
        VerifyArgument(Node, Index, Transform, AllowNull);
      }
      break;
  }
  Node->DataType = VORLEX_TYPE_BOOL;
  Node->SubType = VORLEX_SUBTYPE_NONE;
  SetVerifiedSize(Node, 2, 0);
}

TExpToken* TExpressionVerifier::VerifyArgument(TExpToken* Node, int Index, bool Transform,
                                               bool AllowNull) {
  TExpToken* Argument = Node->GetArgumentExpToken(Index);
  if (Argument != nullptr) VerifyNextToken(Argument, Node, Transform, AllowNull);
  return Argument;
}

// Only fetches: the caller still has to verify the argument it gets.
TExpToken* TExpressionVerifier::RequireArgument(TExpToken* Node, int Index) {
  TExpToken* Argument = Node->GetArgumentExpToken(Index);
  if (Argument == nullptr) ExpectedExpressionError(Node, "expression");
  return Argument;
}

// Gives a function of several alternative values the type of its widest one. The arguments from
// First on must have been verified already, since their types and sizes are read here without a
// visit.
void TExpressionVerifier::VerifyMultipleExpressions(const std::string& Name, int First,
                                                    TExpToken* Node, bool Transform,
                                                    bool AllowNull) {
  (void)AllowNull;
  std::vector<TExpToken*> Values;
  for (int Index = First; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
    Values.push_back(RequireArgument(Node, Index));
  }
  // Only the literal NULL counts as no value; a column that may be NULL passes. An empty list also
  // answers false and takes the error branch, where At falls back to Node.
  const bool AnyValue = std::any_of(Values.begin(), Values.end(), [](const TExpToken* Value) {
    return !(Value->TokenType == etCONST && Value->ValueIsNull);
  });
  if (!AnyValue) {
    TExpToken* At = Values.empty() ? Node : Values.front();
    std::string Message("At least one of the ");
    Message.append(Name).append(" expression ").append("arguments must be a non-NULL value");
    GeneralError(At, Message);
  }
  // Neighbours are checked, not every pair: A, B, C gives A with B and B with C. Literals are
  // converted first, so the sizes compared below are those after conversion.
  for (std::size_t Index = 0; Index + 1 < Values.size(); ++Index) {
    VerifyDateTimeLiteral(Values[Index], Values[Index + 1]);
    VerifyDateTimeLiteral(Values[Index + 1], Values[Index]);
    CheckArgumentTypes(Values[Index], Values[Index + 1], true);
  }
  // The largest size wins, the larger scale breaks a tie, and the earlier argument keeps a full
  // tie. With sizes 2, 34, 34 and scales 0, 2, 4 the third is chosen. Type, subtype, size and
  // scale then come from that one argument together.
  const TExpToken* Chosen = Values.front();
  for (const TExpToken* Value : Values) {
    if (Value->DataSize > Chosen->DataSize ||
        (Value->DataSize >= Chosen->DataSize && Value->Scale > Chosen->Scale)) {
      Chosen = Value;
    }
  }
  Node->DataType = Chosen->DataType;
  Node->SubType = Chosen->SubType;
  SetVerifiedSize(Node, Chosen->DataSize, Chosen->Scale);
  TransformBooleanExpression(Node, Transform);
}

// Turns a bare value in a boolean position into a comparison with TRUE: Active AND Total > 5
// becomes (Active = TRUE) AND Total > 5. Node itself becomes the comparison and its former content
// moves to a new left child, so the parent's link needs no change. A second pass adds nothing, as
// the operand then hangs below eoEQ, which IsBooleanParent does not accept.
void TExpressionVerifier::TransformBooleanExpression(TExpToken* Node, bool Transform) {
  if (!Transform || !IsBooleanParent(Node->ParentToken)) return;
  switch (Node->DataType) {
    case VORLEX_TYPE_BOOL:
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      break;
    default:
      return;
  }
  auto* Operand = new TExpToken();
  Operand->Copy(Node);
  auto* True = new TExpToken();
  True->TokenType = etCONST;
  True->TokenOperator = eoCONST;
  True->TokenText = "TRUE";
  True->SourceLine = Node->SourceLine;
  True->SourceColumn = Node->SourceColumn;
  True->OwnerQuery = Node->OwnerQuery;
  True->DataType = VORLEX_TYPE_BOOL;
  True->SetDataSize(2);
  const std::uint16_t One = 1;
  std::memcpy(True->ValueData, &One, sizeof One);
  // The copy's own children now hang below the copy.
  for (TExpToken* Child : {Operand->LeftToken, Operand->RightToken}) {
    if (Child != nullptr) Child->ParentToken = Operand;
  }
  for (TExpToken* Child : Operand->Arguments) {
    if (Child != nullptr) Child->ParentToken = Operand;
  }
  Operand->ParentToken = Node;
  True->ParentToken = Node;

  Node->TokenText.assign(1, '=');
  Node->TokenType = etBINARY;
  Node->TokenOperator = eoEQ;
  // What made Node a column or constant is cleared so that it is not taken for one; ParentToken
  // stays, as its place in the tree is unchanged.
  Node->FieldName.clear();
  Node->TableName.clear();
  Node->FieldNumber = 0;
  Node->SourceTable = nullptr;
  Node->ValueIsNull = false;
  Node->DataType = VORLEX_TYPE_BOOL;
  Node->SubType = VORLEX_SUBTYPE_NONE;
  Node->Scale = 0;
  Node->SetDataSize(2);
  Node->Arguments.clear();
  Node->LeftToken = Operand;
  Node->RightToken = True;
}

// Node supplies the type, Other is the literal: beside a date column, a quoted text becomes a date
// constant with the column's size and scale. NULL and non-string constants are left alone.
void TExpressionVerifier::VerifyDateTimeLiteral(TExpToken* Node, TExpToken* Other) {
  if (!IsDateTime(Node->DataType)) return;
  if (Other->TokenType != etCONST || Other->DataType != VORLEX_TYPE_ZSTRING || Other->ValueIsNull) {
    return;
  }
  if (!ConvertConstantToDateTime(Other, Node->DataType)) {
    ExpectedTypesError(Other, TypePairs::Dtt().DataTypes, TypePairs::Dtt().SubTypes);
  }
  Other->DataType = Node->DataType;
  Other->SubType = VORLEX_SUBTYPE_NONE;
  SetVerifiedSize(Other, Node->DataSize, Node->Scale);
}

// Sizes the target of a CAST, whose DataType must already be set: argument 0 is the source, 1 the
// length, 2 the scale. Types without a case below keep the fixed size that Size starts with, and
// so does BCD, for which only Scale can change.
void TExpressionVerifier::VerifyDataTypeToken(TExpToken* Cast) {
  const TExpToken* Source = Cast->GetArgumentExpToken(0);
  TExpToken* Length = Cast->GetArgumentExpToken(1);
  TExpToken* ScaleArgument = Cast->GetArgumentExpToken(2);
  const std::int32_t SourceSize = Source != nullptr ? Source->DataSize : 10;
  std::int32_t Size = FixedTypeSize(Cast->DataType);
  std::uint8_t Scale = 0;
  switch (Cast->DataType) {
    case VORLEX_TYPE_ZSTRING:
      if (Cast->SubType == VORLEX_SUBTYPE_GUID) {
        Size = 39;
      } else if (Length != nullptr) {
        CheckIntegerTypes(Length, false);
        const std::int64_t Count = ConstantInteger(Length);
        // Unicode characters count two bytes against the limit, so a length of 256 passes and 257,
        // 514 bytes, fails.
        const std::int64_t Bytes = Cast->SubType == VORLEX_SUBTYPE_UNICODE ? 2 * Count : Count;
        if (Bytes < 1 || Bytes > kMaxLength) GeneralError(Length, kLengthMessage);
        Size = static_cast<std::int32_t>(Count) + 1;
      } else {
        Size = SourceSize;
      }
      break;
    case VORLEX_TYPE_BLOB:
      // Without a source, the size of the reference a BLOB field stores.
      Size = Source != nullptr ? Source->DataSize : VORLEX_BLOB_REFERENCE_SIZE;
      break;
    case VORLEX_TYPE_BCD:
      if (Length != nullptr && ScaleArgument != nullptr) {
        CheckIntegerTypes(ScaleArgument, false);
        const std::int64_t Value = ConstantInteger(ScaleArgument);
        if (Value < 0 || Value > 4) GeneralError(ScaleArgument, kScaleMessage);
        Scale = static_cast<std::uint8_t>(Value);
      }
      break;
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES: {
      // No terminator is added for bytes. Without a length the source's size is used and must meet
      // the same limit; the error then points at the CAST itself.
      std::int64_t Count = SourceSize;
      if (Length != nullptr) {
        CheckIntegerTypes(Length, false);
        Count = ConstantInteger(Length);
      }
      if (Count < 1 || Count > kMaxLength) {
        GeneralError(Length != nullptr ? Length : Cast, kLengthMessage);
      }
      Size = static_cast<std::int32_t>(Count);
      break;
    }
    default:
      break;
  }
  SetVerifiedSize(Cast, Size, Scale);
}

}  // namespace vorlex
