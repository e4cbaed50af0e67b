// Whole-tree services of expression trees. Every walk is depth-first over
// left, right and then the arguments in order.
#include "engine/expressions/tree/exp_tree.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/expressions/tree/identifier_compare.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

bool SearchesOperands(const TExpToken* Token) {
  return Token->TokenType == etUNARY || Token->TokenType == etBINARY ||
         Token->TokenType == etCOMPARE;
}

// Extended binary nodes such as IN keep even the tested expression in Arguments, as argument 0, so
// a search has to go through the arguments as it does for a function.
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
  // The test runs before the prune, so a pruned node is itself still judged and only what lies
  // below it is skipped. ContainsNots depends on this: its prune stops at the very NOT it looks
  // for.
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

bool StandsLater(const TExpToken* A, const TExpToken* B) {
  return A->SourceLine > B->SourceLine ||
         (A->SourceLine == B->SourceLine && A->SourceColumn > B->SourceColumn);
}

// One step of printing a tree: a node still to print, or text to append.
struct TLiteralPart {
  const TExpToken* Node;
  std::string Text;
};

// The table is indexed by the distance from eoEXTRACTYEAR, so the enum must keep these operators
// consecutive and in table order. FunctionParts checks the range first; a value outside it would
// read beyond the table.
std::string ExtractPartName(TExpOperator Operator) {
  static const char* const kParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                       "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
  return kParts[Operator - eoEXTRACTYEAR];
}

// The parts a function call prints as, in text order.
void FunctionParts(const TExpToken* Token, std::vector<TLiteralPart>& Parts) {
  // With eoTRIMLEADING and the text TRIM the parts read TRIM(LEADING x,y); with eoEXTRACTYEAR and
  // EXTRACT they read EXTRACT(YEAR,d). The keyword is held by the operator, not by an argument, so
  // it has to be put back here.
  Parts.push_back({nullptr, Token->TokenText + "("});
  const TExpOperator Operator = Token->TokenOperator;
  if (Operator == eoTRIMLEADING || Operator == eoTRIMTRAILING || Operator == eoTRIMBOTH) {
    Parts.push_back({nullptr, Operator == eoTRIMLEADING    ? "LEADING "
                              : Operator == eoTRIMTRAILING ? "TRAILING "
                                                           : "BOTH "});
    Parts.push_back({Token->GetArgumentExpToken(0), {}});
    Parts.push_back({nullptr, ","});
    Parts.push_back({Token->GetArgumentExpToken(1), {}});
  } else if (Operator == eoCAST) {
    Parts.push_back({Token->GetArgumentExpToken(0), {}});
    Parts.push_back(
        {nullptr, "," + NativeDataTypeToSQLString(Token->DataType, Token->SubType,
                                                  static_cast<std::uint16_t>(Token->DataSize),
                                                  Token->Scale)});
  } else if (Operator >= eoEXTRACTYEAR && Operator <= eoEXTRACTMSECOND) {
    Parts.push_back({nullptr, ExtractPartName(Operator) + ","});
    Parts.push_back({Token->GetArgumentExpToken(0), {}});
  } else {
    for (std::size_t i = 0; i < Token->Arguments.size(); ++i) {
      if (i > 0) Parts.push_back({nullptr, ","});
      Parts.push_back({Token->Arguments[i], {}});
    }
  }
  Parts.push_back({nullptr, ")"});
}

// The parts an extended binary node (LIKE, BETWEEN, IN) prints as, in text order.
void ExtendedBinaryParts(const TExpToken* Token, std::vector<TLiteralPart>& Parts) {
  const std::size_t Count = Token->Arguments.size();
  // Argument 0 is the tested expression and comes before the operator word, so the loops start at
  // 1 or 2. With the arguments x, 1 and 2, IN prints x IN (1 , 2) and BETWEEN prints x BETWEEN 1
  // AND 2.
  Parts.push_back({Token->GetArgumentExpToken(0), {}});
  Parts.push_back({nullptr, " " + Token->TokenText});
  switch (Token->TokenOperator) {
    case eoIN:
    case eoNOTIN:
      Parts.push_back({nullptr, " ("});
      for (std::size_t i = 1; i < Count; ++i) {
        if (i > 1) Parts.push_back({nullptr, " , "});
        Parts.push_back({Token->Arguments[i], {}});
      }
      Parts.push_back({nullptr, ")"});
      return;
    case eoBETWEEN:
    case eoNOTBETWEEN:
      Parts.push_back({nullptr, " "});
      Parts.push_back({Token->GetArgumentExpToken(1), {}});
      for (std::size_t i = 2; i < Count; ++i) {
        Parts.push_back({nullptr, " AND "});
        Parts.push_back({Token->Arguments[i], {}});
      }
      return;
    default:
      for (std::size_t i = 1; i < Count; ++i) {
        Parts.push_back({nullptr, " "});
        Parts.push_back({Token->Arguments[i], {}});
      }
      return;
  }
}

// The parts one node prints as, in text order; its operands stay to be printed.
void NodeParts(const TExpToken* Token, std::vector<TLiteralPart>& Parts) {
  switch (Token->TokenType) {
    case etUNARY:
      Parts.push_back(
          {nullptr, Token->TokenOperator == eoNOT ? Token->TokenText + " " : Token->TokenText});
      if (Token->TokenOperator == eoNOT) Parts.push_back({Token->LeftToken, {}});
      return;
    case etBINARY:
    case etCOMPARE:
      Parts.push_back({Token->LeftToken, {}});
      Parts.push_back({nullptr, " " + Token->TokenText + " "});
      Parts.push_back({Token->RightToken, {}});
      return;
    case etEXTBINARY:
      ExtendedBinaryParts(Token, Parts);
      return;
    case etFUNC:
      FunctionParts(Token, Parts);
      return;
    default:
      Parts.push_back({nullptr, Token->TokenText});
      return;
  }
}

}  // namespace

// The caller owns the result and frees it with FreeExpressionTokens. Each pending entry pairs a
// source node with the slot in the new tree that its copy must fill.
TExpToken* CopyExpressionTokens(const TExpToken* Root) {
  // Iterative, so that a tree of any depth copies without exhausting the stack.
  struct TPendingCopy {
    const TExpToken* Source;
    TExpToken** Slot;  // where the copy hangs in the new tree
    // Kept beside CopiedParent so that a copied ParentToken can be recognised and redirected; a
    // parent link that names some other node stays as Copy left it. Both are null for the root.
    const TExpToken* SourceParent;
    TExpToken* CopiedParent;
  };
  TExpToken* Result = nullptr;
  try {
    std::vector<TPendingCopy> Pending{{Root, &Result, nullptr, nullptr}};
    while (!Pending.empty()) {
      const TPendingCopy Next = Pending.back();
      Pending.pop_back();
      if (Next.Source == nullptr) continue;  // the slot stays null
      auto Owned = std::make_unique<TExpToken>();
      Owned->Copy(Next.Source);
      // Nothing from here to the store into the slot can throw, so the bare node is not lost. The
      // links must be cleared before the pushes below, which can throw: the cleanup would
      // otherwise follow them and delete nodes of the source.
      TExpToken* Copy = Owned.release();
      // Until replaced by their copies the links still name the source's nodes.
      Copy->LeftToken = nullptr;
      Copy->RightToken = nullptr;
      for (TExpToken*& Argument : Copy->Arguments) Argument = nullptr;
      // A child that named its source parent names the parent's copy, so that
      // no link of the copy points back into the source tree.
      if (Next.CopiedParent != nullptr && Copy->ParentToken == Next.SourceParent) {
        Copy->ParentToken = Next.CopiedParent;
      }
      *Next.Slot = Copy;
      // Arguments are sized already, so the slots stay put while they fill.
      for (std::size_t i = Next.Source->Arguments.size(); i-- > 0;) {
        Pending.push_back({Next.Source->Arguments[i], &Copy->Arguments[i], Next.Source, Copy});
      }
      Pending.push_back({Next.Source->RightToken, &Copy->RightToken, Next.Source, Copy});
      Pending.push_back({Next.Source->LeftToken, &Copy->LeftToken, Next.Source, Copy});
    }
  } catch (...) {
    // Slots not yet filled are null, so the part built so far is a proper tree and is freed whole.
    FreeExpressionTokens(Result);
    throw;
  }
  return Result;
}

// Each node must hang from one link only, since a node reached twice would be deleted twice. To
// free a subtree, pass the parent's own link as Root, so that the link is cleared as well.
void FreeExpressionTokens(TExpToken*& Root) {
  // Iterative, so that a tree of any depth frees without exhausting the stack.
  if (Root == nullptr) return;
  std::vector<TExpToken*> Pending;
  TExpToken* Node = Root;
  Root = nullptr;
  for (;;) {
    if (Node->LeftToken != nullptr) Pending.push_back(Node->LeftToken);
    if (Node->RightToken != nullptr) Pending.push_back(Node->RightToken);
    for (TExpToken* Argument : Node->Arguments) {
      if (Argument != nullptr) Pending.push_back(Argument);
    }
    delete Node;
    if (Pending.empty()) return;
    Node = Pending.back();
    Pending.pop_back();
  }
}

bool CompareExpressionTokens(const TExpToken* A, const TExpToken* B) {
  // Iterative over pairs of nodes in the same place of both trees.
  std::vector<std::pair<const TExpToken*, const TExpToken*>> Pending{{A, B}};
  while (!Pending.empty()) {
    const auto [Left, Right] = Pending.back();
    Pending.pop_back();
    if (Left == nullptr || Right == nullptr) {
      if (Left != Right) return false;
      continue;
    }
    // Checked before the arguments are paired, because the loop below indexes both lists by the
    // left one's count.
    if (Left->Arguments.size() != Right->Arguments.size()) return false;
    if (!Left->Compare(Right)) return false;
    Pending.emplace_back(Left->LeftToken, Right->LeftToken);
    Pending.emplace_back(Left->RightToken, Right->RightToken);
    for (std::size_t i = 0; i < Left->Arguments.size(); ++i) {
      Pending.emplace_back(Left->Arguments[i], Right->Arguments[i]);
    }
  }
  return true;
}

// Gives the mirrored operator, not the negated one: > becomes < and not <=, because the change
// goes with an exchange of the operands.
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
  // A node that is not its parent's left operand is taken to be the right one, so both nodes must
  // be operands, not arguments. Both slots are found before either is written: under a shared
  // parent, storing B on the left first would make the search for B find the left slot, and A
  // would overwrite it.
  TExpToken** SlotA = ParentA->LeftToken == A ? &ParentA->LeftToken : &ParentA->RightToken;
  TExpToken** SlotB = ParentB->LeftToken == B ? &ParentB->LeftToken : &ParentB->RightToken;
  *SlotA = B;
  *SlotB = A;
  A->ParentToken = ParentB;
  B->ParentToken = ParentA;
}

// The tree takes over Condition. Joining c to a AND b gives (a AND b) AND c, so conditions added
// earlier lie deeper on the left.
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

// In SUM(a) + b the column b counts, while SUM(a) alone gives false, because the search stops at
// the aggregate.
bool ContainsFieldsOutsideAggregates(const TExpToken* Token) {
  return AnyNode(
      Token, [](const TExpToken* T) { return T->TokenType == etFIELD; }, IsAggregateFunc);
}

// The search ends at the first unary node on a path, so a NOT below a different unary operator is
// not reported.
bool ContainsNots(const TExpToken* Token) {
  return AnyNode(
      Token,
      [](const TExpToken* T) { return T->TokenType == etUNARY && T->TokenOperator == eoNOT; },
      [](const TExpToken* T) { return T->TokenType == etUNARY; });
}

bool ContainsTextSearch(const TExpToken* Token) {
  return AnyNode(Token, IsTextSearchFunc, NeverPrune);
}

// Comparisons are not entered: SUM(a) > 5 gives false, SUM(a) + 5 gives true. GetAggregateToken
// keeps the same limits, so it returns null exactly when this returns false.
bool ContainsAggregates(const TExpToken* Token) {
  return AnyNode(Token, IsAggregateFunc,
                 [](const TExpToken* T) { return T->TokenType == etCOMPARE; });
}

// Follows the links of a node whatever its kind, so it also finds a column under a kind that
// ContainsFields does not enter, such as etTUPLE.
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

// Goes by source positions, not by the shape of the tree: for a + b on one line, with a at column
// 1 and b at column 5, it returns b. A function or extended binary node is returned whole, without
// a look at its arguments.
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
    // At equal positions the right one is taken, as StandsLater is then false.
    return StandsLater(Left, Right) ? Left : Right;
  }
  return Token;
}

// Rests on the enum order: the aggregates must form one run from eoSUM to eoSTDDEV, or the
// searches would take an operator placed among them for an aggregate.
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

// UPPER(Name) on a column passes; UPPER(a + b) and UPPER of a constant do not. The null check is
// needed because a tree may hold null arguments.
bool IsCaseInsensitiveField(const TExpToken* Token) {
  return IsCaseInsensitiveToken(Token) && Token->Arguments.size() == 1 &&
         Token->Arguments[0] != nullptr && Token->Arguments[0]->TokenType == etFIELD;
}

bool IsTextSearchFunc(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType == etFUNC && Token->TokenOperator == eoTEXTSEARCH;
}

void BuildExpressionLiteral(const TExpToken* Root, std::string& Out) {
  // Iterative: the parts still to print wait on a stack, the next one on top,
  // so that a tree of any depth prints without exhausting the stack.
  Out.clear();
  std::vector<TLiteralPart> Pending;
  std::vector<TLiteralPart> Parts;
  Pending.push_back({Root, {}});
  while (!Pending.empty()) {
    TLiteralPart Next = std::move(Pending.back());
    Pending.pop_back();
    if (Next.Node == nullptr) {
      Out += Next.Text;
      continue;
    }
    Parts.clear();
    NodeParts(Next.Node, Parts);
    // Pushed back to front so that the first part ends on top: a > 5 expands to a, the operator
    // text and 5, and a is then printed in full before the operator.
    for (auto Part = Parts.rbegin(); Part != Parts.rend(); ++Part) {
      // A null operand prints as nothing, like a null tree.
      Pending.push_back(std::move(*Part));
    }
  }
}

}  // namespace vorlex
