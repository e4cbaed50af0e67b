// Building the prepared copy of a filter tree.
#include "engine/expressions/filter/build_filter_expression.h"

#include <cstring>
#include <memory>
#include <unordered_set>

#include "engine/expressions/filter/ends_with_wildcard.h"
#include "engine/expressions/filter/evaluate_constant.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// Frees a partly built tree when a fold raises.
struct TTreeDeleter {
  void operator()(TExpToken* Root) const { FreeExpressionTokens(Root); }
};
using TTreeHolder = std::unique_ptr<TExpToken, TTreeDeleter>;

// UPPER or LOWER of one column compared with a call of the same function.
bool SameCaseFunction(const TExpToken* Column, const TExpToken* Other) {
  return IsCaseInsensitiveField(Column) && IsCaseInsensitiveToken(Other) &&
         Column->TokenOperator == Other->TokenOperator;
}

std::size_t TextLength(const TExpToken& Constant) {
  if (Constant.ValueData == nullptr || Constant.DataSize <= 0) return 0;
  return strnlen(Constant.ValueData, static_cast<std::size_t>(Constant.DataSize));
}

bool IsStringConstant(const TExpToken* Node) {
  return Node != nullptr && Node->TokenType == etCONST && Node->DataType == VORLEX_TYPE_ZSTRING;
}

// Cuts a string constant to its first Length characters.
void CutText(TExpToken& Constant, std::size_t Length) {
  Constant.ValueData[Length] = '\0';
  Constant.SetDataSize(static_cast<std::int32_t>(Length + 1));
}

TExpToken* NewTrue() {
  auto* Node = new TExpToken;
  Node->TokenType = etCONST;
  Node->TokenOperator = eoCONST;
  Node->TokenText = "TRUE";
  Node->DataType = VORLEX_TYPE_BOOL;
  Node->SubType = 0;
  Node->SetDataSize(2);
  Node->ValueData[0] = 1;
  Node->ValueData[1] = 0;
  return Node;
}

class TFilterBuilder {
 public:
  TFilterBuilder(std::intptr_t UserData, pEvaluateFieldCallback FieldCallback,
                 std::int32_t LocaleID, bool CaseInsensitive, bool NoPartial)
      : FUserData(UserData),
        FFieldCallback(FieldCallback),
        FLocaleID(LocaleID),
        FCaseInsensitive(CaseInsensitive),
        FNoPartial(NoPartial) {}

  TExpToken* BuildRoot(TExpToken* Root) {
    NoteColumns(Root);
    return Build(Root);
  }

 private:
  // Records every node whose subtree reads a column, in one walk, so that
  // each level asks in constant time.
  bool NoteColumns(const TExpToken* Node) {
    if (Node == nullptr) return false;
    bool Found = Node->TokenType == etFIELD;
    Found = NoteColumns(Node->LeftToken) || Found;
    Found = NoteColumns(Node->RightToken) || Found;
    for (const TExpToken* Argument : Node->Arguments) Found = NoteColumns(Argument) || Found;
    if (Found) FWithColumns.insert(Node);
    return Found;
  }
  bool HasColumns(const TExpToken* Node) const { return FWithColumns.count(Node) != 0; }

  // The node's fields with no operands and no arguments.
  static TExpToken* CopyNode(const TExpToken* Source) {
    auto* Node = new TExpToken;
    Node->Copy(Source);
    Node->LeftToken = nullptr;
    Node->RightToken = nullptr;
    Node->ParentToken = nullptr;
    Node->Arguments.clear();
    return Node;
  }

  static TExpToken* Adopt(TExpToken* Parent, TExpToken* Child) {
    if (Child != nullptr) Child->ParentToken = Parent;
    return Child;
  }

  TExpToken* Fold(const TExpToken& Column, TExpToken& Expression) const {
    return EvaluateConstant(Column, Expression, nullptr, FUserData, FFieldCallback, FLocaleID);
  }

  // Built when it reads a column, else folded as Column.
  TExpToken* BuildOrFold(TExpToken* Operand, const TExpToken& Column) {
    if (Operand == nullptr) return nullptr;
    if (HasColumns(Operand)) return Build(Operand);
    return Fold(Column, *Operand);
  }

  // Build recurses once per tree level, up to the engine's depth bound: each
  // kind of node is built out of line, so that a level costs only the small
  // frames of Build and of its one builder instead of one frame holding the
  // locals of every builder.
  TExpToken* Build(TExpToken* Source) {
    if (Source == nullptr) return nullptr;
    switch (Source->TokenType) {
      case etUNARY:
        if (!HasColumns(Source->LeftToken)) return Fold(*Source, *Source);
        return BuildUnary(Source);
      case etBINARY:
        if (IsComparisonOperator(Source->TokenOperator)) return BuildComparison(Source);
        return BuildOperands(Source);
      case etEXTBINARY:
        return BuildExtBinary(Source);
      case etFIELD:
      case etCONST:
        return CopyNode(Source);
      case etFUNC:
        return BuildFunction(Source);
      default:
        return nullptr;
    }
  }

  [[gnu::noinline]] TExpToken* BuildUnary(TExpToken* Source) {
    TTreeHolder Node(CopyNode(Source));
    Node->LeftToken = Adopt(Node.get(), Build(Source->LeftToken));
    return Node.release();
  }

  // AND, OR and arithmetic: each operand built or folded as itself.
  [[gnu::noinline]] TExpToken* BuildOperands(TExpToken* Source) {
    TTreeHolder Node(CopyNode(Source));
    for (TExpToken* TExpToken::*Side : {&TExpToken::LeftToken, &TExpToken::RightToken}) {
      TExpToken* Operand = Source->*Side;
      Node.get()->*Side = Adopt(Node.get(), BuildOrFold(Operand, Operand ? *Operand : *Source));
    }
    return Node.release();
  }

  [[gnu::noinline]] TExpToken* BuildComparison(TExpToken* Source) {
    TTreeHolder Node(CopyNode(Source));
    TExpToken* Left = Source->LeftToken;
    TExpToken* Right = Source->RightToken;
    Node->CaseInsensitive = SameCaseFunction(Left, Right);
    Node->LeftToken = Adopt(Node.get(), Build(Left));
    if (Right != nullptr && Left != nullptr)
      Node->RightToken = Adopt(Node.get(), BuildOrFold(Right, *Left));
    else
      Node->RightToken = Adopt(Node.get(), Build(Right));
    if (Node->TokenOperator == eoEQ || Node->TokenOperator == eoNE) ServeTextComparison(*Node);
    return Node.release();
  }

  // "column = 'text'" and "<>": a compare node when the text ends in "*" or
  // the filter ignores case; a trailing "*" selects by prefix unless
  // NoPartial is set.
  void ServeTextComparison(TExpToken& Node) const {
    TExpToken* Constant = Node.RightToken;
    if (!IsStringConstant(Constant)) return;
    const bool Wildcard = EndsWithWildCard(Constant->ValueData, "*", '\0');
    if (!Wildcard && !FCaseInsensitive) return;
    Node.TokenType = etCOMPARE;
    Node.CaseInsensitive = FCaseInsensitive;
    Node.PartialLength = 0;
    if (!Wildcard || FNoPartial) return;
    std::size_t Length = TextLength(*Constant);
    while (Length > 0 && Constant->ValueData[Length - 1] == '*') --Length;
    if (Length == 0) {
      MakeConstantComparison(Node);
      return;
    }
    Node.PartialLength = static_cast<std::int32_t>(Length);
    CutText(*Constant, Length);
  }

  // TRUE = TRUE (every record) or TRUE <> TRUE (none), by the operator.
  static void MakeConstantComparison(TExpToken& Node) {
    Node.TokenType = etBINARY;
    Node.PartialLength = 0;
    Node.CaseInsensitive = false;
    FreeExpressionTokens(Node.LeftToken);
    FreeExpressionTokens(Node.RightToken);
    Node.LeftToken = Adopt(&Node, NewTrue());
    Node.RightToken = Adopt(&Node, NewTrue());
  }

  [[gnu::noinline]] TExpToken* BuildExtBinary(TExpToken* Source) {
    TTreeHolder Node(CopyNode(Source));
    const auto& Arguments = Source->Arguments;
    const std::size_t Count = Arguments.size();
    TExpToken* First = Count > 0 ? Arguments[0] : nullptr;
    switch (Source->TokenOperator) {
      case eoLIKE:
      case eoNOTLIKE:
        BuildLike(*Node, *Source);
        break;
      case eoIN:
      case eoNOTIN:
      case eoBETWEEN:
      case eoNOTBETWEEN: {
        bool CaseFree = IsCaseInsensitiveField(First);
        for (std::size_t K = 1; K < Count; ++K)
          CaseFree = CaseFree && SameCaseFunction(First, Arguments[K]);
        Node->CaseInsensitive = CaseFree;
        Node->Arguments.push_back(Adopt(Node.get(), Build(First)));
        for (std::size_t K = 1; K < Count; ++K)
          Node->Arguments.push_back(Adopt(Node.get(), First != nullptr
                                                          ? BuildOrFold(Arguments[K], *First)
                                                          : Build(Arguments[K])));
        break;
      }
      case eoSUBIN:
      case eoNOTSUBIN:
        for (std::size_t K = 0; K < Count && K < 2; ++K)
          Node->Arguments.push_back(Adopt(Node.get(), Build(Arguments[K])));
        break;
      default:
        break;
    }
    return Node.release();
  }

  void BuildLike(TExpToken& Node, const TExpToken& Source) {
    TExpToken* Value = Source.GetArgumentExpToken(0);
    TExpToken* Pattern = Source.GetArgumentExpToken(1);
    TExpToken* Escape = Source.GetArgumentExpToken(2);
    Node.CaseInsensitive = SameCaseFunction(Value, Pattern);
    Node.Arguments.push_back(Adopt(&Node, Build(Value)));
    Node.Arguments.push_back(
        Adopt(&Node, Value != nullptr ? BuildOrFold(Pattern, *Value) : Build(Pattern)));
    if (Escape != nullptr) Node.Arguments.push_back(Adopt(&Node, Build(Escape)));
    ServePrefixLike(Node);
  }

  // "x LIKE 'ab%'" becomes the prefix comparison x = 'ab' of length 2 (NOT
  // LIKE: <>), and "LIKE '%'" every record. Patterns holding "_" stay LIKE,
  // and so do patterns holding the escape character: an escaped "%" or "_"
  // stands for itself in LIKE but would be compared as the escape and the
  // character, and an escape before the trailing run would leave a literal
  // "%" to be read as a prefix ("LIKE '\%'" would take every text starting
  // with "%").
  static void ServePrefixLike(TExpToken& Node) {
    TExpToken* Value = Node.GetArgumentExpToken(0);
    TExpToken* Pattern = Node.GetArgumentExpToken(1);
    const TExpToken* EscapeNode = Node.GetArgumentExpToken(2);
    if (Value == nullptr || !IsStringConstant(Pattern)) return;
    char Escape = '\0';
    if (EscapeNode != nullptr) {
      if (EscapeNode->TokenType != etCONST) return;
      if (!EscapeNode->ValueIsNull && EscapeNode->ValueData != nullptr)
        Escape = EscapeNode->ValueData[0];
    }
    const std::size_t Length = TextLength(*Pattern);
    const char* Text = Pattern->ValueData;
    if (!EndsWithWildCard(Text, "%", Escape)) return;
    if (std::memchr(Text, '_', Length) != nullptr) return;
    if (Escape != '\0' && std::memchr(Text, Escape, Length) != nullptr) return;
    std::size_t Kept = Length;
    while (Kept > 0 && Text[Kept - 1] == '%') --Kept;
    if (EscapeNode != nullptr) {
      TExpToken* Unused = Node.Arguments[2];
      FreeExpressionTokens(Unused);
    }
    Node.Arguments.clear();
    Node.TokenType = etCOMPARE;
    Node.TokenOperator = Node.TokenOperator == eoLIKE ? eoEQ : eoNE;
    Node.LeftToken = Value;
    Node.RightToken = Pattern;
    Node.PartialLength = 0;
    if (Kept == 0) {
      MakeConstantComparison(Node);
      return;
    }
    Node.PartialLength = static_cast<std::int32_t>(Kept);
    CutText(*Pattern, Kept);
  }

  [[gnu::noinline]] TExpToken* BuildFunction(TExpToken* Source) {
    TTreeHolder Node(CopyNode(Source));
    for (TExpToken* Argument : Source->Arguments) {
      TExpToken* Built = nullptr;
      // The WHEN and THEN lists of a CASE are read argument by argument and
      // never by value, so they stay lists with their entries prepared.
      if (Argument != nullptr &&
          (Argument->TokenOperator == eoCASEOPTION || Argument->TokenOperator == eoCASERESULT) &&
          Argument->TokenType == etFUNC)
        Built = BuildFunction(Argument);
      else
        Built = BuildOrFold(Argument, Argument ? *Argument : *Source);
      Node->Arguments.push_back(Adopt(Node.get(), Built));
    }
    return Node.release();
  }

  std::intptr_t FUserData;
  pEvaluateFieldCallback FFieldCallback;
  std::int32_t FLocaleID;
  bool FCaseInsensitive;
  bool FNoPartial;
  std::unordered_set<const TExpToken*> FWithColumns;
};

}  // namespace

TExpToken* BuildNextFilterExpression(TExpToken* Token, std::intptr_t UserData,
                                     pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID,
                                     bool CaseInsensitive, bool NoPartial) {
  TFilterBuilder Builder(UserData, FieldCallback, LocaleID, CaseInsensitive, NoPartial);
  return Builder.BuildRoot(Token);
}

}  // namespace vorlex
