// Whole-tree services of expression trees. Every walk is depth-first over
// left, right and then the arguments in order.
#include "engine/expressions/tree/exp_tree.h"

#include "engine/expressions/tree/identifier_compare.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

bool SearchesOperands(const TExpToken* Token) {
  return Token->TokenType == etUNARY || Token->TokenType == etBINARY ||
         Token->TokenType == etCOMPARE;
}

bool SearchesArguments(const TExpToken* Token) {
  return Token->TokenType == etEXTBINARY || Token->TokenType == etFUNC;
}

bool IsAggregateFunc(const TExpToken* Token) {
  return Token->TokenType == etFUNC && IsAggregateOperator(Token->TokenOperator);
}

// True when Test holds for a node of the tree, searching the operands of unary,
// binary and comparison nodes and the arguments of extended binary and
// function nodes, except below nodes for which Prune holds.
template <class TTest, class TPrune>
bool AnyNode(const TExpToken* Token, TTest Test, TPrune Prune) {
  if (Token == nullptr) return false;
  if (Test(Token)) return true;
  if (Prune(Token)) return false;
  if (SearchesOperands(Token)) {
    if (AnyNode(Token->LeftToken, Test, Prune)) return true;
    if (Token->TokenType != etUNARY && AnyNode(Token->RightToken, Test, Prune)) return true;
  } else if (SearchesArguments(Token)) {
    for (const TExpToken* Argument : Token->Arguments) {
      if (AnyNode(Argument, Test, Prune)) return true;
    }
  }
  return false;
}

bool NeverPrune(const TExpToken*) {
  return false;
}

bool OperandsEqual(const TExpToken* A, const TExpToken* B) {
  if (A == nullptr || B == nullptr) return A == B;
  return CompareExpressionTokens(A, B);
}

bool StandsLater(const TExpToken* A, const TExpToken* B) {
  return A->SourceLine > B->SourceLine ||
         (A->SourceLine == B->SourceLine && A->SourceColumn > B->SourceColumn);
}

std::string Literal(const TExpToken* Token) {
  std::string Text;
  BuildExpressionLiteral(Token, Text);
  return Text;
}

std::string ArgumentLiteral(const TExpToken* Token, int Index) {
  return Literal(Token->GetArgumentExpToken(Index));
}

std::string ExtractPartName(TExpOperator Operator) {
  static const char* const kParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                       "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
  return kParts[Operator - eoEXTRACTYEAR];
}

std::string FunctionLiteral(const TExpToken* Token) {
  std::string Text = Token->TokenText + "(";
  const TExpOperator Operator = Token->TokenOperator;
  if (Operator == eoTRIMLEADING || Operator == eoTRIMTRAILING || Operator == eoTRIMBOTH) {
    Text += Operator == eoTRIMLEADING    ? "LEADING"
            : Operator == eoTRIMTRAILING ? "TRAILING"
                                         : "BOTH";
    Text += ' ';
    Text += ArgumentLiteral(Token, 0);
    Text += ',';
    Text += ArgumentLiteral(Token, 1);
  } else if (Operator == eoCAST) {
    Text += ArgumentLiteral(Token, 0);
    Text += ',';
    Text += NativeDataTypeToSQLString(Token->DataType, Token->SubType,
                                      static_cast<std::uint16_t>(Token->DataSize), Token->Scale);
  } else if (Operator >= eoEXTRACTYEAR && Operator <= eoEXTRACTMSECOND) {
    Text += ExtractPartName(Operator);
    Text += ',';
    Text += ArgumentLiteral(Token, 0);
  } else {
    for (std::size_t i = 0; i < Token->Arguments.size(); ++i) {
      if (i > 0) Text += ",";
      Text += Literal(Token->Arguments[i]);
    }
  }
  return Text + ")";
}

std::string ExtendedBinaryLiteral(const TExpToken* Token) {
  const std::size_t Count = Token->Arguments.size();
  std::string Text = ArgumentLiteral(Token, 0);
  Text += ' ';
  Text += Token->TokenText;
  switch (Token->TokenOperator) {
    case eoIN:
    case eoNOTIN:
      Text += " (";
      for (std::size_t i = 1; i < Count; ++i) {
        if (i > 1) Text += " , ";
        Text += Literal(Token->Arguments[i]);
      }
      return Text + ")";
    case eoBETWEEN:
    case eoNOTBETWEEN:
      Text += ' ';
      Text += ArgumentLiteral(Token, 1);
      for (std::size_t i = 2; i < Count; ++i) {
        Text += " AND ";
        Text += Literal(Token->Arguments[i]);
      }
      return Text;
    default:
      for (std::size_t i = 1; i < Count; ++i) {
        Text += ' ';
        Text += Literal(Token->Arguments[i]);
      }
      return Text;
  }
}

}  // namespace

TExpToken* CopyExpressionTokens(const TExpToken* Root) {
  if (Root == nullptr) return nullptr;
  TExpToken* Copy = new TExpToken;
  Copy->Copy(Root);
  // Until replaced by their copies the links still name the source's nodes.
  Copy->LeftToken = nullptr;
  Copy->RightToken = nullptr;
  for (TExpToken*& Argument : Copy->Arguments) Argument = nullptr;
  try {
    Copy->LeftToken = CopyExpressionTokens(Root->LeftToken);
    Copy->RightToken = CopyExpressionTokens(Root->RightToken);
    for (std::size_t i = 0; i < Root->Arguments.size(); ++i) {
      Copy->Arguments[i] = CopyExpressionTokens(Root->Arguments[i]);
    }
  } catch (...) {
    FreeExpressionTokens(Copy);
    throw;
  }
  // Children that named their source parent now name its copy, so that no link
  // of the copy points back into the source tree.
  auto Reparent = [Root, Copy](TExpToken* Child) {
    if (Child != nullptr && Child->ParentToken == Root) Child->ParentToken = Copy;
  };
  Reparent(Copy->LeftToken);
  Reparent(Copy->RightToken);
  for (TExpToken* Argument : Copy->Arguments) Reparent(Argument);
  return Copy;
}

void FreeExpressionTokens(TExpToken*& Root) {
  if (Root == nullptr) return;
  FreeExpressionTokens(Root->LeftToken);
  FreeExpressionTokens(Root->RightToken);
  for (TExpToken*& Argument : Root->Arguments) FreeExpressionTokens(Argument);
  delete Root;
  Root = nullptr;
}

bool CompareExpressionTokens(const TExpToken* A, const TExpToken* B) {
  if (A == nullptr || B == nullptr) return A == B;
  if (!OperandsEqual(A->LeftToken, B->LeftToken)) return false;
  if (!OperandsEqual(A->RightToken, B->RightToken)) return false;
  if (A->Arguments.size() != B->Arguments.size()) return false;
  for (std::size_t i = 0; i < A->Arguments.size(); ++i) {
    if (!OperandsEqual(A->Arguments[i], B->Arguments[i])) return false;
  }
  return A->Compare(B);
}

void ReverseBinaryOperator(TExpToken* Token) {
  switch (Token->TokenOperator) {
    case eoGT:
      Token->TokenOperator = eoLT;
      break;
    case eoLT:
      Token->TokenOperator = eoGT;
      break;
    case eoGE:
      Token->TokenOperator = eoLE;
      break;
    case eoLE:
      Token->TokenOperator = eoGE;
      break;
    default:
      break;
  }
}

void ReverseBinaryTokens(TExpToken* Token) {
  std::swap(Token->LeftToken, Token->RightToken);
}

void ReverseBinaryTokenOperator(TExpToken* Token) {
  ReverseBinaryOperator(Token);
  ReverseBinaryTokens(Token);
}

void SwitchTokens(TExpToken* A, TExpToken* B) {
  TExpToken* ParentA = A->ParentToken;
  TExpToken* ParentB = B->ParentToken;
  TExpToken** SlotA = ParentA->LeftToken == A ? &ParentA->LeftToken : &ParentA->RightToken;
  TExpToken** SlotB = ParentB->LeftToken == B ? &ParentB->LeftToken : &ParentB->RightToken;
  *SlotA = B;
  *SlotB = A;
  A->ParentToken = ParentB;
  B->ParentToken = ParentA;
}

void AddTokens(TExpToken*& Root, TExpToken* Condition) {
  if (Root == nullptr) {
    Root = Condition;
    return;
  }
  TExpToken* Joined = new TExpToken;
  Joined->TokenText = "AND";
  Joined->TokenType = etBINARY;
  Joined->TokenOperator = eoAND;
  Joined->DataType = VORLEX_TYPE_BOOL;
  Joined->LeftToken = Root;
  Joined->RightToken = Condition;
  Root = Joined;
}

bool ContainsFields(const TExpToken* Token) {
  return AnyNode(
      Token, [](const TExpToken* T) { return T->TokenType == etFIELD; }, NeverPrune);
}

bool ContainsConstants(const TExpToken* Token) {
  return AnyNode(
      Token, [](const TExpToken* T) { return T->TokenType == etCONST; }, NeverPrune);
}

bool ContainsFieldsOutsideAggregates(const TExpToken* Token) {
  return AnyNode(
      Token, [](const TExpToken* T) { return T->TokenType == etFIELD; }, IsAggregateFunc);
}

bool ContainsNots(const TExpToken* Token) {
  return AnyNode(
      Token,
      [](const TExpToken* T) { return T->TokenType == etUNARY && T->TokenOperator == eoNOT; },
      [](const TExpToken* T) { return T->TokenType == etUNARY; });
}

bool ContainsTextSearch(const TExpToken* Token) {
  return AnyNode(Token, IsTextSearchFunc, NeverPrune);
}

bool ContainsAggregates(const TExpToken* Token) {
  return AnyNode(Token, IsAggregateFunc,
                 [](const TExpToken* T) { return T->TokenType == etCOMPARE; });
}

TExpToken* GetFieldToken(TExpToken* Token) {
  if (Token == nullptr) return nullptr;
  if (Token->TokenType == etFIELD) return Token;
  if (TExpToken* Found = GetFieldToken(Token->LeftToken)) return Found;
  if (TExpToken* Found = GetFieldToken(Token->RightToken)) return Found;
  for (TExpToken* Argument : Token->Arguments) {
    if (TExpToken* Found = GetFieldToken(Argument)) return Found;
  }
  return nullptr;
}

TExpToken* GetAggregateToken(TExpToken* Token) {
  if (Token == nullptr) return nullptr;
  if (IsAggregateFunc(Token)) return Token;
  if (Token->TokenType == etUNARY) return GetAggregateToken(Token->LeftToken);
  if (Token->TokenType == etBINARY) {
    if (TExpToken* Found = GetAggregateToken(Token->LeftToken)) return Found;
    return GetAggregateToken(Token->RightToken);
  }
  if (SearchesArguments(Token)) {
    for (TExpToken* Argument : Token->Arguments) {
      if (TExpToken* Found = GetAggregateToken(Argument)) return Found;
    }
  }
  return nullptr;
}

TExpToken* GetLeftMostToken(TExpToken* Token) {
  if (Token == nullptr) return nullptr;
  if (Token->TokenType == etUNARY) {
    return Token->LeftToken != nullptr ? GetLeftMostToken(Token->LeftToken) : Token;
  }
  if (Token->TokenType == etBINARY || Token->TokenType == etCOMPARE) {
    TExpToken* Left = GetLeftMostToken(Token->LeftToken);
    TExpToken* Right = GetLeftMostToken(Token->RightToken);
    if (Left == nullptr) return Right != nullptr ? Right : Token;
    if (Right == nullptr) return Left;
    return StandsLater(Left, Right) ? Left : Right;
  }
  return Token;
}

bool IsAggregateOperator(TExpOperator Operator) {
  return Operator >= eoSUM && Operator <= eoSTDDEV;
}

TExpOperator GetOperatorForAggregate(const std::string& Name) {
  static const struct {
    const char* Name;
    TExpOperator Operator;
  } kAggregates[] = {{"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},    {"STDDEV", eoSTDDEV},
                     {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}};
  for (const auto& Entry : kAggregates) {
    if (SameIdentifier(Name, Entry.Name)) return Entry.Operator;
  }
  return eoNOTDEFINED;
}

bool IsCaseInsensitiveToken(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType == etFUNC &&
         (Token->TokenOperator == eoUPPER || Token->TokenOperator == eoLOWER);
}

bool IsCaseInsensitiveField(const TExpToken* Token) {
  return IsCaseInsensitiveToken(Token) && Token->Arguments.size() == 1 &&
         Token->Arguments[0] != nullptr && Token->Arguments[0]->TokenType == etFIELD;
}

bool IsTextSearchFunc(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType == etFUNC && Token->TokenOperator == eoTEXTSEARCH;
}

void BuildExpressionLiteral(const TExpToken* Root, std::string& Out) {
  Out.clear();
  if (Root == nullptr) return;
  switch (Root->TokenType) {
    case etUNARY:
      Out = Root->TokenOperator == eoNOT ? Root->TokenText + " " + Literal(Root->LeftToken)
                                         : Root->TokenText;
      return;
    case etBINARY:
    case etCOMPARE:
      Out = Literal(Root->LeftToken) + " " + Root->TokenText + " " + Literal(Root->RightToken);
      return;
    case etEXTBINARY:
      Out = ExtendedBinaryLiteral(Root);
      return;
    case etFUNC:
      Out = FunctionLiteral(Root);
      return;
    default:
      Out = Root->TokenText;
      return;
  }
}

}  // namespace vorlex
