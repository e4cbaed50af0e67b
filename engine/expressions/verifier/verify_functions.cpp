// The verification of function nodes: the accepted argument types and the
// type, subtype, size and scale of each built-in, CAST, EXTRACT, the
// conditional functions, the text-search and identity functions and custom
// functions.
#include <algorithm>
#include <limits>
#include <vector>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/expressions/verifier/string_result_limit.h"
#include "engine/expressions/verifier/verifier_values.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/function_definition.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

void SetResult(TExpToken* Node, std::uint8_t DataType, std::uint8_t SubType, std::int64_t Size,
               std::uint8_t Scale = 0) {
  Node->DataType = DataType;
  Node->SubType = SubType;
  SetVerifiedSize(Node, Size, Scale);
}

void TakeResult(TExpToken* Node, const TExpToken* From) {
  SetResult(Node, From->DataType, From->SubType, From->DataSize, From->Scale);
}

// The test relies on the order of TExpOperator: every operator between the two ends counts as an
// EXTRACT, so a value inserted there lands here as well.
bool IsExtract(TExpOperator Operator) {
  return Operator >= eoEXTRACTYEAR && Operator <= eoEXTRACTMSECOND;
}

bool IsFromMsecs(TExpOperator Operator) {
  return Operator >= eoMSECSYEARS && Operator <= eoMSECSMSECS;
}

}  // namespace

// Picks one handler by operator and passes Transform and AllowNull on unchanged. The ranges for
// string and numeric functions depend on the order of TExpOperator: moving or inserting an
// operator there changes which handler sees it. The handlers verify the arguments themselves, so
// only the last branch does it here.
void TExpressionVerifier::VerifyFunction(TExpToken* Node, bool Transform, bool AllowNull) {
  const TExpOperator Operator = Node->TokenOperator;
  if (IsAggregateOperator(Operator)) {
    VerifyAggregate(Node, Transform, AllowNull);
  } else if (Operator == eoCAST) {
    VerifyCast(Node, Transform, AllowNull);
  } else if (IsExtract(Operator)) {
    VerifyExtract(Node, Transform, AllowNull);
  } else if (Operator == eoIF || Operator == eoIFNULL || Operator == eoNULLIF ||
             Operator == eoCOALESCE || Operator == eoCASE) {
    VerifyConditional(Node, Transform, AllowNull);
  } else if (Operator == eoTEXTSEARCH || Operator == eoTEXTOCCURS) {
    VerifyTextSearch(Node, Transform, AllowNull);
  } else if (Operator == eoLASTAUTOINC || Operator == eoIDENTCURRENT) {
    VerifyIdentity(Node, Transform, AllowNull);
  } else if (Operator == eoCUSTOMFUNC) {
    VerifyCustomFunction(Node, Transform, AllowNull);
  } else if ((Operator >= eoUPPER && Operator <= eoLOWER) ||
             (Operator >= eoSUBSTRING && Operator <= eoCONCAT)) {
    VerifyStringFunction(Node, Transform, AllowNull);
  } else if (IsFromMsecs(Operator) || (Operator >= eoABS && Operator <= eoTRUNCATE)) {
    VerifyNumericFunction(Node, Transform, AllowNull);
  } else {
    // CURRENT_DATE and the like keep what the parser gave them.
    for (int Index = 0; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
      VerifyArgument(Node, Index, Transform, AllowNull);
    }
  }
}

void TExpressionVerifier::VerifyAggregate(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Argument = VerifyArgument(Node, 0, Transform, AllowNull);
  const TExpOperator Operator = Node->TokenOperator;
  // COUNT returns before the null check below, so it may stand without an argument, and the type
  // of a given one isn't checked. The other aggregates need an argument.
  if (Operator == eoCOUNT) {
    SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
    return;
  }
  if (Argument == nullptr) ExpectedExpressionError(Node, "expression");
  switch (Operator) {
    case eoMIN:
    case eoMAX:
      CheckStringNumericDateTimeTypes(Argument, AllowNull);
      // Type 0 marks an argument without a type: there is nothing to take over, so the result
      // falls back to an eight-byte float.
      if (Argument->DataType == 0) {
        SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      } else {
        TakeResult(Node, Argument);
        // The smallest or largest value of an autoinc column is a plain number, so that subtype
        // doesn't pass to the result.
        if (Node->SubType == VORLEX_SUBTYPE_AUTOINC) Node->SubType = VORLEX_SUBTYPE_NONE;
      }
      return;
    case eoSTDDEV:
      CheckNumericTypes(Argument, AllowNull);
      SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      return;
    default:
      break;
  }
  // AVG, SUM and RUNSUM widen small integers so that the total keeps room.
  if (Operator == eoAVG) {
    CheckNumericDateTimeTypes(Argument, AllowNull);
  } else {
    CheckNumericTypes(Argument, AllowNull);
  }
  // Three INT16 values of 30000 total 90000, too much for 16 bits but not for INT32; an INT32
  // argument goes to INT64 for the same reason. Types without a case here, INT64 among them, keep
  // their own type, size and scale.
  switch (Argument->DataType) {
    case 0:
      SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      break;
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
      SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
      break;
    case VORLEX_TYPE_INT32:
      SetResult(Node, VORLEX_TYPE_INT64, 0, 8);
      break;
    default:
      TakeResult(Node, Argument);
      break;
  }
}

// Verifies all arguments first, because the cases below read their DataType, SubType and DataSize
// to derive the result. They use the pointers VerifyArgument returned, not those in
// Node->Arguments.
void TExpressionVerifier::VerifyStringFunction(TExpToken* Node, bool Transform, bool AllowNull) {
  std::vector<TExpToken*> Arguments;
  for (int Index = 0; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
    Arguments.push_back(VerifyArgument(Node, Index, Transform, AllowNull));
  }
  // For arguments the function can't do without: a position past the end or a null entry raises an
  // error, so the cases can dereference the result unchecked.
  auto Argument = [&](int Index) {
    if (Index >= static_cast<int>(Arguments.size()) || Arguments[Index] == nullptr) {
      ExpectedExpressionError(Node, "expression");
    }
    return Arguments[Index];
  };
  auto Optional = [&](int Index) {
    return Index < static_cast<int>(Arguments.size()) ? Arguments[Index] : nullptr;
  };
  switch (Node->TokenOperator) {
    case eoUPPER:
    case eoLOWER: {
      TExpToken* Text = Argument(0);
      CheckStringTypes(Text, AllowNull);
      const std::uint8_t SubType =
          Text->DataType == VORLEX_TYPE_BLOB ? VORLEX_SUBTYPE_MEMO : Text->SubType;
      SetResult(Node, Text->DataType, SubType, Text->DataSize);
      break;
    }
    case eoSUBSTRING:
      CheckStringTypes(Argument(0), AllowNull);
      CheckIntegerTypes(Argument(1), AllowNull);
      if (TExpToken* Count = Optional(2)) CheckIntegerTypes(Count, AllowNull);
      // A piece can't be longer than the text it is cut from, so the size of the text serves as
      // the upper bound, whatever the position and count.
      SetResult(Node, Argument(0)->DataType, Argument(0)->SubType, Argument(0)->DataSize);
      break;
    case eoREPLACE:
      for (int Index = 0; Index < 3; ++Index) CheckStringTypes(Argument(Index), AllowNull);
      SetResult(Node, Argument(2)->DataType, Argument(2)->SubType, Argument(2)->DataSize);
      break;
    case eoPOS:
    case eoOCCURS:
      CheckStringTypes(Argument(0), AllowNull);
      CheckStringTypes(Argument(1), AllowNull);
      SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
      break;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
      CheckStringTypes(Argument(0), AllowNull);
      CheckStringTypes(Argument(1), AllowNull);
      // The second argument is the text being trimmed, so the result follows it and not the first.
      SetResult(Node, Argument(1)->DataType, Argument(1)->SubType, Argument(1)->DataSize);
      break;
    case eoLENGTH:
      CheckStringTypes(Argument(0), AllowNull);
      SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
      break;
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT: {
      TExpToken* Text = Argument(0);
      TExpToken* Count = Argument(1);
      CheckStringTypes(Text, AllowNull);
      CheckIntegerTypes(Count, AllowNull);
      std::int64_t Size = Text->DataSize;
      if (Node->TokenOperator == eoREPEAT && Count->TokenType == etCONST && !Count->ValueIsNull) {
        // A negative count repeats nothing.
        const std::int64_t Times = std::max<std::int64_t>(ConstantInteger(Count), 0);
        // DataSize counts one byte for the terminator, which isn't repeated. With DataSize 11 and
        // a count of 3, Unit is 10 and Size 31; a count of 0 or below gives 1.
        const std::int64_t Unit = std::max<std::int64_t>(Text->DataSize - 1, 0);
        // Sized for the longest text the evaluator will build; a longer one
        // raises there, so the node never reserves more than that.
        const std::int64_t Limit = MaxStringFunctionResult;
        // Dividing the limit, instead of multiplying first, keeps a huge count from overflowing 64
        // bits. Unit is tested before that to avoid a division by zero. The 1 added to Limit is
        // room for the terminator.
        Size = Unit != 0 && Times > Limit / Unit ? Limit + 1 : Unit * Times + 1;
      }
      SetResult(Node, Text->DataType, Text->SubType, Size);
      break;
    }
    case eoCONCAT: {
      TExpToken* Left = Argument(0);
      TExpToken* Right = Argument(1);
      CheckStringTypes(Left, AllowNull);
      CheckStringTypes(Right, AllowNull);
      // Type and subtype follow the rules for adding two strings. Each size includes a terminator
      // and the result needs only one, hence the -1: sizes 11 and 6 give 16. The sum is made in 64
      // bits, so two large sizes can't wrap before SetVerifiedSize caps them.
      SetResult(Node, GetBinaryResultDataType(eoADD, Left->DataType, Right->DataType),
                GetBinaryResultSubType(eoADD, Left->DataType, Left->SubType, Right->DataType,
                                       Right->SubType),
                static_cast<std::int64_t>(Left->DataSize) + Right->DataSize - 1);
      break;
    }
    default:
      break;
  }
}

void TExpressionVerifier::VerifyNumericFunction(TExpToken* Node, bool Transform, bool AllowNull) {
  std::vector<TExpToken*> Arguments;
  for (int Index = 0; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
    Arguments.push_back(VerifyArgument(Node, Index, Transform, AllowNull));
  }
  auto Argument = [&](int Index) {
    if (Index >= static_cast<int>(Arguments.size()) || Arguments[Index] == nullptr) {
      ExpectedExpressionError(Node, "expression");
    }
    return Arguments[Index];
  };
  const TExpOperator Operator = Node->TokenOperator;
  // Handled ahead of the switch, where these operators would fall into the default case and come
  // out as floats.
  if (IsFromMsecs(Operator)) {
    CheckNumericTypes(Argument(0), AllowNull);
    SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
    return;
  }
  switch (Operator) {
    case eoABS:
      CheckNumericTypes(Argument(0), AllowNull);
      TakeResult(Node, Argument(0));
      break;
    case eoROUND:
    case eoTRUNCATE:
      CheckNumericTypes(Argument(0), AllowNull);
      // The second argument may be left out. It has no effect on the declared scale, which comes
      // from the first argument.
      if (Arguments.size() > 1 && Arguments[1] != nullptr) {
        CheckIntegerTypes(Arguments[1], AllowNull);
      }
      TakeResult(Node, Argument(0));
      break;
    case eoMOD: {
      CheckIntegerTypes(Argument(0), AllowNull);
      CheckIntegerTypes(Argument(1), AllowNull);
      const std::uint8_t Type =
          GetBinaryResultDataType(eoMOD, Argument(0)->DataType, Argument(1)->DataType);
      SetResult(Node, Type, 0, FixedTypeSize(Type));
      break;
    }
    case eoATAN2:
    case eoPOWER:
      CheckNumericTypes(Argument(0), AllowNull);
      CheckNumericTypes(Argument(1), AllowNull);
      SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      break;
    case eoCEILING:
    case eoFLOOR:
      CheckNumericTypes(Argument(0), AllowNull);
      SetResult(Node, VORLEX_TYPE_INT64, 0, 8);
      break;
    case eoPI:
      SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      break;
    case eoRAND:
      if (!Arguments.empty() && Arguments[0] != nullptr) {
        CheckIntegerTypes(Arguments[0], AllowNull);
      }
      SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      break;
    case eoSIGN:
      CheckNumericTypes(Argument(0), AllowNull);
      SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
      break;
    default:
      // ACOS to TAN: one number in, a float out.
      CheckNumericTypes(Argument(0), AllowNull);
      SetResult(Node, VORLEX_TYPE_FLOAT, 0, 8);
      break;
  }
}

void TExpressionVerifier::VerifyConditional(TExpToken* Node, bool Transform, bool AllowNull) {
  for (int Index = 0; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
    // CASE is skipped because its two arguments are lists of expressions, not expressions; its own
    // case walks them.
    if (Node->TokenOperator != eoCASE) VerifyArgument(Node, Index, Transform, AllowNull);
  }
  switch (Node->TokenOperator) {
    case eoIF:
      CheckBooleanTypes(RequireArgument(Node, 0), AllowNull);
      RequireArgument(Node, 2);
      // The condition was checked on its own as a boolean, so the comparison of types starts at
      // argument 1, the first of the two results.
      VerifyMultipleExpressions("IF", 1, Node, Transform, AllowNull);
      break;
    case eoIFNULL:
      RequireArgument(Node, 2);
      VerifyMultipleExpressions("IFNULL", 1, Node, Transform, AllowNull);
      break;
    case eoNULLIF: {
      RequireArgument(Node, 1);
      // A third argument from an earlier run is the evaluator's work node.
      if (Node->Arguments.size() > 2) {
        TExpToken* Old = Node->Arguments[2];
        // Cut from the list before it is freed, so that the node holds no dangling pointer, and
        // before VerifyMultipleExpressions, which would otherwise count the old flag as an
        // operand.
        Node->Arguments.resize(2);
        FreeExpressionTokens(Old);
      }
      VerifyMultipleExpressions("NULLIF", 0, Node, Transform, AllowNull);
      // Stored as argument 2, where the next run finds and frees it. Its two bytes are the size of
      // a boolean.
      auto* Flag = new TExpToken();
      Flag->TokenType = etCONST;
      Flag->TokenOperator = eoCONST;
      Flag->DataType = VORLEX_TYPE_BOOL;
      Flag->SetDataSize(2);
      Flag->SourceLine = Node->SourceLine;
      Flag->SourceColumn = Node->SourceColumn;
      Flag->ParentToken = Node;
      Node->SetArgumentExpToken(2, Flag);
      break;
    }
    case eoCOALESCE:
      VerifyMultipleExpressions("COALESCE", 0, Node, Transform, AllowNull);
      break;
    case eoCASE: {
      TExpToken* Options = RequireArgument(Node, 0);
      TExpToken* Results = RequireArgument(Node, 1);
      Options->ParentToken = Node;
      Results->ParentToken = Node;
      for (int Index = 0; Index < static_cast<int>(Options->Arguments.size()); ++Index) {
        CheckBooleanTypes(VerifyArgument(Options, Index, Transform, AllowNull), AllowNull);
      }
      for (int Index = 0; Index < static_cast<int>(Results->Arguments.size()); ++Index) {
        VerifyArgument(Results, Index, Transform, AllowNull);
      }
      // The common type is worked out on the list node, so it has to be copied to the CASE node
      // afterwards; in the other order the copy would miss it.
      VerifyMultipleExpressions("CASE..THEN", 0, Results, Transform, AllowNull);
      TakeResult(Node, Results);
      break;
    }
    default:
      break;
  }
}

// The node itself already carries the target type, so CheckCastTypes gets it as the second side
// and no SetResult is needed.
void TExpressionVerifier::VerifyCast(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Source = RequireArgument(Node, 0);
  for (int Index = 0; Index < static_cast<int>(Node->Arguments.size()); ++Index) {
    VerifyArgument(Node, Index, Transform, AllowNull);
  }
  // A NULL constant has no value to convert, so its type isn't held against the target.
  if (!(Source->TokenType == etCONST && Source->ValueIsNull)) {
    CheckCastTypes(Source, Node, AllowNull);
  }
  VerifyDataTypeToken(Node);
  TransformBooleanExpression(Node, Transform);
}

void TExpressionVerifier::VerifyExtract(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Source = RequireArgument(Node, 0);
  VerifyNextToken(Source, Node, Transform, AllowNull);
  if (Source->DataType == VORLEX_TYPE_ZSTRING && Source->TokenType == etCONST &&
      !Source->ValueIsNull) {
    // A failed attempt leaves the node unchanged, so the next type reads the same text, and the
    // first that fits wins. After a success DataType is no longer ZSTRING: the check below sees
    // the new type, and verifying the tree again doesn't convert twice.
    if (!ConvertConstantToDateTime(Source, VORLEX_TYPE_DATE) &&
        !ConvertConstantToDateTime(Source, VORLEX_TYPE_TIME) &&
        !ConvertConstantToDateTime(Source, VORLEX_TYPE_TIMESTAMP)) {
      ExpectedTypesError(Source, TypePairs::Dtt().DataTypes, TypePairs::Dtt().SubTypes);
    }
  }
  CheckDateTimeTypes(Source, AllowNull);
  SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
}

void TExpressionVerifier::VerifyTextSearch(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Words = RequireArgument(Node, 0);
  TExpToken* Column = RequireArgument(Node, 1);
  VerifyNextToken(Words, Node, Transform, AllowNull);
  VerifyNextToken(Column, Node, Transform, AllowNull);
  CheckStringTypes(Words, AllowNull);
  CheckStringTypes(Column, AllowNull);
  // Being a string isn't enough for the second argument: it has to be a field, not a computed or
  // constant text.
  CheckFieldTokenType(Column);
  if (Node->TokenOperator == eoTEXTSEARCH) {
    SetResult(Node, VORLEX_TYPE_BOOL, 0, 2);
    TransformBooleanExpression(Node, Transform);
  } else {
    SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
  }
}

void TExpressionVerifier::VerifyIdentity(TExpToken* Node, bool Transform, bool AllowNull) {
  TExpToken* Name = RequireArgument(Node, 0);
  VerifyNextToken(Name, Node, Transform, AllowNull);
  CheckStringTypes(Name, AllowNull);
  // The name has to be a constant because the source table is created from it below, during
  // verification, before any row could supply a value.
  CheckConstantTokenType(Name);
  // A table from an earlier run is kept, so verifying twice doesn't create it twice. Without query
  // services, or when they report no query, none is made.
  if (Node->SourceTable == nullptr && QueryServices != nullptr &&
      QueryServices->IsQuery(FFieldUserValue)) {
    const std::string TableName =
        Name->ValueIsNull || Name->ValueData == nullptr ? std::string() : Name->ValueData;
    Node->SourceTable = QueryServices->CreateFunctionSourceTable(FFieldUserValue, TableName);
  }
  SetResult(Node, VORLEX_TYPE_INT32, 0, 4);
}

// Looks the function up by name, then checks each declared parameter against the argument in the
// same position. There is no SetResult here: the result type is not taken from the definition at
// this point.
void TExpressionVerifier::VerifyCustomFunction(TExpToken* Node, bool Transform, bool AllowNull) {
  const TFunctionDefinition* Definition = DataEngine().GetFunctionDefinitionByName(Node->TokenText);
  if (Definition == nullptr) ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFUNC));
  const int Count = static_cast<int>(Definition->ParamCount);
  if (static_cast<int>(Node->Arguments.size()) < Count) {
    ExpectedExpressionError(Node, "expression");
  }
  for (int Index = 0; Index < Count; ++Index) {
    TExpToken* Argument = RequireArgument(Node, Index);
    VerifyNextToken(Argument, Node, Transform, AllowNull);
    // The declared type on a stand-in node at the argument's place.
    TExpToken Declared;
    Declared.DataType = Definition->ParamTypes[Index].DataType;
    Declared.SubType = Definition->ParamTypes[Index].SubType;
    Declared.SourceLine = Argument->SourceLine;
    Declared.SourceColumn = Argument->SourceColumn;
    CheckArgumentTypes(&Declared, Argument, AllowNull);
  }
  TransformBooleanExpression(Node, Transform);
}

}  // namespace vorlex
