// The precedence levels of the expression grammar, its constants, column
// references and parameter markers.
#include "engine/expressions/parser/expression_grammar.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/expressions/parser/node_holder.h"
#include "engine/expressions/parser/parse_options.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/tree_depth.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/validators.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// Strips spaces only, not tabs. The all-blank case needs its own return because substr throws when
// it starts at npos.
std::string TrimBlanks(const std::string& Text) {
  const std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string::npos) return std::string();
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

// The size is set before the copy because ValueData must already hold Size bytes. Value has to
// point to at least that many.
void SetValue(TExpToken* Node, std::uint8_t DataType, std::int32_t Size, const void* Value) {
  Node->DataType = DataType;
  Node->SetDataSize(Size);
  std::memcpy(Node->ValueData, Value, static_cast<std::size_t>(Size));
}

// Brackets and function calls may nest this deep. Each level costs several
// stack frames here and in every later walk of the tree, so text nested
// deeper is refused as an error instead of exhausting the stack.
constexpr int kMaxNestingDepth = 256;

// Counts one primary while it is read.
class TNestingLevel {
 public:
  // Counting in the constructor and destructor keeps the count right when a parse error unwinds
  // through nested primaries, so the next parse starts from 0 again.
  explicit TNestingLevel(int& Depth) : FDepth(++Depth) {}
  ~TNestingLevel() { --FDepth; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;

 private:
  int& FDepth;
};

// A binary node takes Left as its left operand.
TExpToken* JoinLeft(TExpToken* Node, TExpToken* Left) {
  Node->LeftToken = Left;
  return Node;
}

}  // namespace

// One public parse call. The outermost call hands the parameter markers read
// below it to the statement once its tree stands; a failure drops them.
class TParameterScope {
 public:
  // FOuter is true only when no other parse call is running on this grammar. A nested call leaves
  // the depths and the pending markers to the outermost one.
  explicit TParameterScope(TExpressionGrammar& Grammar)
      : FGrammar(Grammar), FOuter(Grammar.FParseDepth++ == 0) {
    if (FOuter) {
      FGrammar.FLastDepth = 0;
      FGrammar.FInnerDepth = 0;
    }
  }
  ~TParameterScope() {
    --FGrammar.FParseDepth;
    // After a success Finish has already emptied the list. After a failure the list still points
    // at nodes of the abandoned tree, so it must not survive into the next parse.
    if (FOuter) FGrammar.FPendingParameters.clear();
  }
  TParameterScope(const TParameterScope&) = delete;
  TParameterScope& operator=(const TParameterScope&) = delete;

  // A nested call returns its root at once and leaves its markers pending. The outermost call
  // registers them in the order they were read.
  TExpToken* Finish(TExpToken* Root) {
    if (!FOuter || FGrammar.FPendingParameters.empty()) return Root;
    // Holds the tree while AddParameter runs, since an exception there would otherwise lose it.
    // Root may be null when only a data type was parsed.
    TNodeHolder Tree(Root);
    for (TExpToken* Marker : FGrammar.FPendingParameters) {
      FGrammar.QueryServices->AddParameter(FGrammar.GetOwner(), Marker);
    }
    FGrammar.FPendingParameters.clear();
    return Tree.Release();
  }

 private:
  TExpressionGrammar& FGrammar;
  bool FOuter;
};

// Services may be null. Sub-selects are then refused, and parameter markers stay plain NULL
// constants that nobody is told about.
TExpressionGrammar::TExpressionGrammar(void* Owner, TQueryServices* Services)
    : TExpressionParser(Owner), QueryServices(Services) {}

// The numbered entry points differ in the loosest operator they accept, from OR here to a single
// primary in ParseExpression8. Anything looser is left unread for the caller: ParseExpression5 on
// "a + b = c" returns a + b and stops at "=".
TExpToken* TExpressionGrammar::ParseExpression1(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseOr(Options));
}

TExpToken* TExpressionGrammar::ParseExpression2(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseAnd(Options));
}

TExpToken* TExpressionGrammar::ParseExpression3(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseNot(Options));
}

TExpToken* TExpressionGrammar::ParseExpression4(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseCompare(Options));
}

TExpToken* TExpressionGrammar::ParseExpression5(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseSum(Options));
}

TExpToken* TExpressionGrammar::ParseExpression6(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseProduct(Options));
}

TExpToken* TExpressionGrammar::ParseExpression7(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParseSign(Options));
}

TExpToken* TExpressionGrammar::ParseExpression8(TParseOptions Options) {
  TParameterScope Scope(*this);
  return Scope.Finish(ParsePrimary(Options));
}

bool TExpressionGrammar::ParseDataTypeExpression(TExpToken* Node, TParseOptions Options,
                                                 bool Optional) {
  TParameterScope Scope(*this);
  if (!ParseDataType(Node, Options, Optional)) return false;
  // The node belongs to the caller, so there is no root to hand over; this call only registers
  // markers read inside the type's sizes.
  Scope.Finish(nullptr);
  return true;
}

// Call this while the token the node stands for is still current, before NextToken, because that
// is the token it marks as saved.
TExpToken* TExpressionGrammar::NewNode(TExpTokenType Type, TExpOperator Operator) {
  MarkSaveToken();
  TExpToken* Node = GetNewExpToken();
  Node->TokenType = Type;
  Node->TokenOperator = Operator;
  return Node;
}

// A leftmost operand is read with the caller's options and may therefore turn out to be "*" or
// "t.*". That is valid only alone, so each operator that follows calls this on its left side;
// right sides are parsed with "*" already forbidden.
void TExpressionGrammar::CheckForAllFields(const TExpToken* Node) {
  if (Node == nullptr || Node->TokenType != etFIELD || Node->FieldName != "*") return;
  // Reported at the "*" itself, whatever tokens were read since.
  RaiseParseError(InvalidExpressionMessage(Node->TokenText, ContextName), Node->SourceLine,
                  Node->SourceColumn);
}

// Records the height of the tree just read in FLastDepth and the greatest height seen within the
// current primary in FInnerDepth. A tree that is too high is refused at the position of its top
// node, before later recursive walks can meet it.
void TExpressionGrammar::NoteDepth(const TExpToken* Node, int Depth) {
  if (Depth > MaxExpressionTreeDepth) {
    RaiseParseError(InvalidExpressionMessage(Node->TokenText, ContextName), Node->SourceLine,
                    Node->SourceColumn);
  }
  FLastDepth = Depth;
  FInnerDepth = std::max(FInnerDepth, Depth);
}

// Builds a left-leaning tree: a OR b OR c becomes (a OR b) OR c, with heights 1, 2 and 3 as it
// grows. The height is kept in a local because reading the right operand overwrites FLastDepth.
// ParseAnd, ParseSum and ParseProduct use the same loop.
TExpToken* TExpressionGrammar::ParseOr(TParseOptions Options) {
  TNodeHolder Root(ParseAnd(Options));
  int Depth = FLastDepth;
  while (CheckTokenSymbol("OR")) {
    CheckForAllFields(Root.Get());
    TExpToken* Node = JoinLeft(NewNode(etBINARY, eoOR), Root.Get());
    Node->DataType = VORLEX_TYPE_BOOL;
    // The joined node goes into the holder before anything else is read, as both NextToken and the
    // right operand can raise an error.
    Root.Reset(Node);
    NextToken();
    Node->RightToken = ParseAnd(WithoutAllFields(Options));
    Depth = std::max(Depth, FLastDepth) + 1;
    NoteDepth(Node, Depth);
  }
  return Root.Release();
}

// Sits one level below OR, so a OR b AND c puts the AND node on the right of the OR.
TExpToken* TExpressionGrammar::ParseAnd(TParseOptions Options) {
  TNodeHolder Root(ParseNot(Options));
  int Depth = FLastDepth;
  while (CheckTokenSymbol("AND")) {
    CheckForAllFields(Root.Get());
    TExpToken* Node = JoinLeft(NewNode(etBINARY, eoAND), Root.Get());
    Node->DataType = VORLEX_TYPE_BOOL;
    Root.Reset(Node);
    NextToken();
    Node->RightToken = ParseNot(WithoutAllFields(Options));
    Depth = std::max(Depth, FLastDepth) + 1;
    NoteDepth(Node, Depth);
  }
  return Root.Release();
}

TExpToken* TExpressionGrammar::ParseNot(TParseOptions Options) {
  if (!CheckTokenSymbol("NOT")) return ParseCompare(Options);
  TNodeHolder Node(NewNode(etUNARY, eoNOT));
  Node->DataType = VORLEX_TYPE_BOOL;
  NextToken();
  // The operand is a whole comparison, so NOT a = b means NOT (a = b).
  Node->LeftToken = ParseCompare(WithoutAllFields(Options));
  NoteDepth(Node.Get(), FLastDepth + 1);
  return Node.Release();
}

// Reads one sum and at most one comparison or predicate after it. Comparisons do not chain: in a =
// b = c the second "=" is left unread.
TExpToken* TExpressionGrammar::ParseCompare(TParseOptions Options) {
  TNodeHolder Left(ParseSum(Options));
  const int LeftDepth = FLastDepth;
  const TParseOptions Operand = WithoutAllFields(Options);
  if (CheckToken('=') || CheckToken('<') || CheckToken('>')) {
    CheckForAllFields(Left.Get());
    return ParseComparison(Left, Operand);
  }
  if (CheckTokenSymbol("LIKE") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN")) {
    CheckForAllFields(Left.Get());
    MarkSaveToken();
    if (!Allows(Options, pmAllowExtPredicates)) InvalidExpressionError(false);
    return ParsePredicate(Left, Operand, false);
  }
  if (CheckTokenSymbol("NOT")) {
    CheckForAllFields(Left.Get());
    MarkSaveToken();
    NextToken();
    // After an operand, NOT is valid only as part of NOT LIKE, NOT BETWEEN or NOT IN; a NOT before
    // an operand belongs to ParseNot.
    if (!CheckTokenSymbol("LIKE") && !CheckTokenSymbol("BETWEEN") && !CheckTokenSymbol("IN")) {
      ExpectedExpressionError("expression", false);
    }
    if (!Allows(Options, pmAllowExtPredicates)) InvalidExpressionError(true);
    return ParsePredicate(Left, Operand, true);
  }
  if (CheckTokenSymbol("IS")) {
    CheckForAllFields(Left.Get());
    MarkSaveToken();
    NextToken();
    const bool Negated = CheckTokenSymbol("NOT");
    if (Negated) {
      NextToken();
      if (!CheckTokenSymbol("NULL")) ExpectedExpressionError("NULL", false);
    } else if (!CheckTokenSymbol("NULL")) {
      ExpectedExpressionError("NULL or NOT", false);
    }
    if (!Allows(Options, pmAllowExtPredicates)) InvalidExpressionError(true);
    // IS NULL becomes a plain = against a NULL constant, and IS NOT NULL a <>. This works because
    // NULL = NULL is true in this engine; a change to that rule would break both forms.
    TNodeHolder Node(GetNewExpToken());
    Node->TokenType = etBINARY;
    Node->TokenOperator = Negated ? eoNE : eoEQ;
    Node->TokenText = std::string(Negated ? "IS NOT NULL" : "IS NULL");
    Node->DataType = VORLEX_TYPE_BOOL;
    Node->LeftToken = Left.Release();
    TExpToken* Null = Node->RightToken = GetNewExpToken();
    Null->TokenType = etCONST;
    Null->TokenOperator = eoCONST;
    Null->TokenText.clear();
    Null->ValueIsNull = true;
    // The NULL constant counts as height 1 without being parsed, so a column with IS NULL gives 2.
    NoteDepth(Node.Get(), std::max(LeftDepth, 1) + 1);
    NextToken();
    return Node.Release();
  }
  return Left.Release();
}

TExpToken* TExpressionGrammar::ParseComparison(TNodeHolder& Left, TParseOptions Options) {
  // The caller has just read Left.
  const int LeftDepth = FLastDepth;
  // The node is created before Left is released, so a failure here still leaves the left tree with
  // the caller's holder.
  TNodeHolder Node(NewNode(etBINARY, eoEQ));
  JoinLeft(Node.Get(), Left.Release());
  Node->DataType = VORLEX_TYPE_BOOL;
  // Must be read before NextToken, since the first sign decides how the second one is understood.
  const char First = static_cast<char>(TokenClass());
  NextToken();
  // Two-token operators: the parts may stand apart ("< >", "> =").
  TExpOperator Operator = First == '=' ? eoEQ : First == '<' ? eoLT : eoGT;
  // "<>" and "><" both mean not equal. The equals sign has to come second: "> =" is read as >=,
  // while in "=>" the ">" is left over and fails as an operand.
  if (First == '<' && CheckToken('>')) {
    Operator = eoNE;
  } else if (First == '>' && CheckToken('<')) {
    Operator = eoNE;
  } else if (First != '=' && CheckToken('=')) {
    Operator = First == '<' ? eoLE : eoGE;
  }
  if (Operator == eoNE || Operator == eoLE || Operator == eoGE) {
    // Taken while the second sign is still the current token, so it must stay ahead of NextToken.
    Node->TokenText = SaveTokenLiteralString();
    NextToken();
  }
  Node->TokenOperator = Operator;
  Node->RightToken = ParseSum(Options);
  NoteDepth(Node.Get(), std::max(LeftDepth, FLastDepth) + 1);
  return Node.Release();
}

// Argument 0 is the tested value and the operands follow from argument 1. The caller must have
// made the keyword the current token, with any NOT already skipped and passed as Negated.
TExpToken* TExpressionGrammar::ParsePredicate(TNodeHolder& Left, TParseOptions Options,
                                              bool Negated) {
  // The saved token is the predicate's first word; the current one its keyword.
  // The caller has just read Left.
  int Deepest = FLastDepth;
  // Wrapped around each operand's parse so that its height is collected before the next operand
  // overwrites FLastDepth.
  auto Operand = [this, &Deepest](TExpToken* Child) {
    Deepest = std::max(Deepest, FLastDepth);
    return Child;
  };
  TNodeHolder Node(GetNewExpToken());
  Node->TokenType = etEXTBINARY;
  // Left stays with the caller's holder until the node holds it.
  Node->SetArgumentExpToken(0, Left.Get());
  Left.Release();
  if (CheckTokenSymbol("LIKE")) {
    Node->TokenOperator = Negated ? eoNOTLIKE : eoLIKE;
    NextToken();
    PlaceArgument(Node.Get(), 1, Operand(ParseSum(Options)));
    if (CheckTokenSymbol("ESCAPE")) {
      NextToken();
      PlaceArgument(Node.Get(), 2, Operand(ParsePrimary(Options)));
    }
  } else if (CheckTokenSymbol("BETWEEN")) {
    Node->TokenOperator = Negated ? eoNOTBETWEEN : eoBETWEEN;
    NextToken();
    // Both bounds are read as sums, which stop at AND. In x BETWEEN 1 AND 5 AND y the first AND
    // separates the bounds and the second is left to ParseAnd.
    PlaceArgument(Node.Get(), 1, Operand(ParseSum(Options)));
    if (!CheckTokenSymbol("AND")) ExpectedExpressionError("AND", false);
    NextToken();
    PlaceArgument(Node.Get(), 2, Operand(ParseSum(Options)));
  } else {
    Node->TokenOperator = Negated ? eoNOTIN : eoIN;
    NextToken();
    ErrorIfNotSkipToken('(');
    if (CheckTokenSymbol("SELECT")) {
      if (!Allows(Options, pmAllowSubSelects) || QueryServices == nullptr) {
        InvalidExpressionError(false);
      }
      Node->TokenOperator = Negated ? eoNOTSUBIN : eoSUBIN;
      ParseSubSelect(Node.Get());
    } else {
      // The first element is mandatory, so an empty list is an error. For x IN (1, 2) the
      // arguments are x, 1 and 2.
      PlaceArgument(Node.Get(), 1, Operand(ParseSum(Options)));
      while (SkipToken(',')) {
        AppendArgument(Node.Get(), Operand(ParseSum(Options)));
      }
    }
    ErrorIfNotSkipToken(')');
  }
  NoteDepth(Node.Get(), Deepest + 1);
  return Node.Release();
}

// Stores a field node as argument 1 that carries the sub-query and its statement text. The
// parser's owner query is switched for the duration of the nested parse and must be put back on
// every way out.
void TExpressionGrammar::ParseSubSelect(TExpToken* Node) {
  TExpToken* Query = NewNode(etFIELD, eoFIELD);
  PlaceArgument(Node, 1, Query);
  void* Outer = OwnerQuery;
  void* SubQuery = QueryServices->CreateSubQuery(GetOwner(), Outer);
  Query->OwnerQuery = SubQuery;
  // The sub-query's own expressions belong to it while it is parsed; their
  // trees are not part of this one, so their depths are forgotten.
  OwnerQuery = SubQuery;
  const int LastDepth = FLastDepth;
  const int InnerDepth = FInnerDepth;
  try {
    QueryServices->ParseSubQuery(SubQuery, Outer);
  } catch (...) {
    // Only the owner is restored on failure; the depth counters are reset when the next outermost
    // parse starts.
    OwnerQuery = Outer;
    throw;
  }
  OwnerQuery = Outer;
  FLastDepth = LastDepth;
  FInnerDepth = InnerDepth;
  // The text is fetched only after the sub-query has been parsed.
  Query->TokenText = QueryServices->GetStatementText(SubQuery);
}

TExpToken* TExpressionGrammar::ParseSum(TParseOptions Options) {
  TNodeHolder Root(ParseProduct(Options));
  int Depth = FLastDepth;
  while (CheckToken('+') || CheckToken('-') || CheckToken('|')) {
    CheckForAllFields(Root.Get());
    const char Sign = static_cast<char>(TokenClass());
    TExpToken* Node = JoinLeft(NewNode(etBINARY, Sign == '-' ? eoSUB : eoADD), Root.Get());
    // The type is taken from the left operand alone, as the right one has not been read yet.
    Node->DataType = Root->DataType;
    Root.Reset(Node);
    NextToken();
    // NextToken has consumed the first bar, so a second must follow and a single "|" is an error.
    // Joining shares eoADD with "+", leaving the operand types to tell them apart.
    if (Sign == '|') ErrorIfNotSkipToken('|');  // "||" joins strings
    Node->RightToken = ParseProduct(WithoutAllFields(Options));
    Depth = std::max(Depth, FLastDepth) + 1;
    NoteDepth(Node, Depth);
  }
  return Root.Release();
}

// The three operators have equal rank and group from the left: 7 MOD 4 * 2 is (7 MOD 4) * 2, or 6.
// A "*" seen here is a multiplication because a left operand has already been read.
TExpToken* TExpressionGrammar::ParseProduct(TParseOptions Options) {
  TNodeHolder Root(ParseSign(Options));
  int Depth = FLastDepth;
  for (;;) {
    TExpOperator Operator;
    if (CheckToken('*')) {
      Operator = eoMUL;
    } else if (CheckToken('/')) {
      Operator = eoDIV;
    } else if (CheckTokenSymbol("MOD")) {
      Operator = eoMOD;
    } else {
      break;
    }
    CheckForAllFields(Root.Get());
    TExpToken* Node = JoinLeft(NewNode(etBINARY, Operator), Root.Get());
    Node->DataType = Root->DataType;
    Root.Reset(Node);
    NextToken();
    Node->RightToken = ParseSign(WithoutAllFields(Options));
    Depth = std::max(Depth, FLastDepth) + 1;
    NoteDepth(Node, Depth);
  }
  return Root.Release();
}

// Takes one sign and a primary, so -a * b is (-a) * b and a second sign directly after the first
// is an error unless it is bracketed.
TExpToken* TExpressionGrammar::ParseSign(TParseOptions Options) {
  if (!CheckToken('+') && !CheckToken('-')) return ParsePrimary(Options);
  TNodeHolder Node(NewNode(etUNARY, CheckToken('-') ? eoMINUS : eoPLUS));
  NextToken();
  TExpToken* Operand = ParsePrimary(WithoutAllFields(Options));
  Node->LeftToken = Operand;
  NoteDepth(Node.Get(), FLastDepth + 1);
  // Type and text can be filled in only now, after the operand has been read.
  Node->DataType = Operand->DataType;
  Node->TokenText += Operand->TokenText;
  return Node.Release();
}

// Every operand passes through here, which makes it the one place to limit nesting. In "((a))" the
// count reaches 3: two brackets and the column.
TExpToken* TExpressionGrammar::ParsePrimary(TParseOptions Options) {
  const TNestingLevel Level(FNestingDepth);
  if (FNestingDepth > kMaxNestingDepth) InvalidExpressionError(false);
  const bool Bracketed = CheckToken('(');
  // FInnerDepth is set aside and cleared so that it measures only what lies inside this primary;
  // neighbours read earlier would otherwise inflate the height of a function.
  const int OuterDepth = FInnerDepth;
  FInnerDepth = 0;
  TNodeHolder Node(ParsePrimaryNode(Options));
  // A bracketed expression is its inner tree; a function stands above its
  // arguments (a CASE three levels above: CASE, its WHEN list, the compare).
  int Depth = FLastDepth;
  if (!Bracketed) {
    const int Below = std::max(FInnerDepth, 1);
    // A node without arguments has height 1. A function over a column has 2, over a + b it has 3,
    // and a CASE whose deepest part is a single column has 4.
    Depth = Node->Arguments.empty() ? 1 : Node->TokenOperator == eoCASE ? Below + 3 : Below + 1;
  }
  // The outer maximum comes back first, and NoteDepth then raises it if this primary is higher.
  FInnerDepth = OuterDepth;
  NoteDepth(Node.Get(), Depth);
  return Node.Release();
}

// Chooses by the class of the current token and returns with the token after the primary as the
// current one.
TExpToken* TExpressionGrammar::ParsePrimaryNode(TParseOptions Options) {
  switch (TokenClass()) {
    case tcIdentifier: {
      // The next token may be an unclosed quote or bracket, which raises:
      // each node is held until it is returned.
      if (CheckTokenSymbol("TRUE") || CheckTokenSymbol("FALSE")) {
        TNodeHolder Node(NewNode(etCONST, eoCONST));
        const std::uint16_t Value = CheckTokenSymbol("TRUE") ? 1 : 0;
        SetValue(Node.Get(), VORLEX_TYPE_BOOL, 2, &Value);
        NextToken();
        return Node.Release();
      }
      // TRUE, FALSE and NULL are tested before functions and columns, so a column with such a name
      // must be written as a quoted or bracketed name.
      if (CheckTokenSymbol("NULL")) {
        TNodeHolder Node(NewNode(etCONST, eoCONST));
        Node->ValueIsNull = true;
        NextToken();
        return Node.Release();
      }
      // A null return means the name is not a function call here, and the same token is then read
      // as a column.
      if (TExpToken* Function = ParseFunction(Options)) return Function;
      return ParseColumn(Options);
    }
    case tcBracketName:
    case tcQuotedName:
      return ParseColumn(Options);
    case tcString:
    case tcCharCode:
    case tcInteger:
    case tcDecimal:
      return ParseConstant();
    case '(': {
      NextToken();
      // Brackets start again at the loosest level, OR, but withdraw the permission for "*", so
      // "(*)" is refused.
      TNodeHolder Inner(ParseOr(WithoutAllFields(Options)));
      ErrorIfNotSkipToken(')');
      return Inner.Release();
    }
    case '*': {
      if (!Allows(Options, pmAllowAllFields)) InvalidExpressionError(false);
      TNodeHolder Node(NewNode(etFIELD, eoFIELD));
      Node->FieldName = std::string(1, '*');
      NextToken();
      return Node.Release();
    }
    case '?': {
      if (!Allows(Options, pmAllowParameters)) InvalidExpressionError(false);
      TNodeHolder Node(NewNode(etCONST, eoCONST));
      // The marker is a NULL constant until it is given a value. It is queued as a bare pointer,
      // which the parameter scope either registers or drops together with the tree.
      Node->ValueIsNull = true;
      if (QueryServices != nullptr) FPendingParameters.push_back(Node.Get());
      NextToken();
      return Node.Release();
    }
    default:
      ExpectedExpressionError("expression", false);
  }
}

TExpToken* TExpressionGrammar::ParseConstant() {
  const std::string Literal = TokenLiteralString();
  switch (TokenClass()) {
    case tcString: {
      TNodeHolder Node(NewNode(etCONST, eoCONST));
      const std::string Value = TokenAsString();
      Node->DataType = VORLEX_TYPE_ZSTRING;
      // One extra byte holds the terminating NUL, so even an empty string has a value buffer.
      Node->SetDataSize(static_cast<std::int32_t>(Value.size()) + 1);
      std::memcpy(Node->ValueData, Value.c_str(), Value.size() + 1);
      // The empty string stands for NULL.
      Node->ValueIsNull = Value.empty();
      NextToken();
      return Node.Release();
    }
    case tcCharCode: {
      // The first character of the literal is a prefix and is skipped. All remaining characters
      // must be digits of a code up to 255: 65 gives "A", while 300 or 6x is an error.
      unsigned Code = 256;
      const char* Digits = Literal.data() + 1;
      const char* End = Literal.data() + Literal.size();
      const auto Read = std::from_chars(Digits, End, Code);
      if (Digits == End || Read.ec != std::errc() || Read.ptr != End || Code > 255) {
        ExpectedExpressionError("character constant", false);
      }
      TNodeHolder Node(NewNode(etCONST, eoCONST));
      const char Value[2] = {static_cast<char>(Code), '\0'};
      SetValue(Node.Get(), VORLEX_TYPE_ZSTRING, 2, Value);
      NextToken();
      return Node.Release();
    }
    default:
      break;
  }
  const char* Begin = Literal.data();
  const char* End = Begin + Literal.size();
  TNodeHolder Node;
  // The narrowest type is tried first: 5 is stored in 32 bits, while 3000000000 is too large for
  // that and needs 64.
  if (TokenClass() == tcInteger && IsAnInteger(Literal)) {
    std::int32_t Value = 0;
    std::from_chars(Begin, End, Value);
    Node.Reset(NewNode(etCONST, eoCONST));
    SetValue(Node.Get(), VORLEX_TYPE_INT32, 4, &Value);
  } else if (TokenClass() == tcInteger && IsALargeInt(Literal)) {
    std::int64_t Value = 0;
    std::from_chars(Begin, End, Value);
    Node.Reset(NewNode(etCONST, eoCONST));
    SetValue(Node.Get(), VORLEX_TYPE_INT64, 8, &Value);
  } else if (IsAFloat(Literal)) {
    const double Value = StrToAnsiFloat(Literal);
    Node.Reset(NewNode(etCONST, eoCONST));
    SetValue(Node.Get(), VORLEX_TYPE_FLOAT, 8, &Value);
  } else {
    ExpectedExpressionError("numeric expression", false);
  }
  // Shared by the numeric branches; Node already holds the constant if reading the next token
  // fails.
  NextToken();
  return Node.Release();
}

// The first name is taken as the column until a "." shows that it was the table; it then moves to
// TableName and the part after the dot becomes the column.
TExpToken* TExpressionGrammar::ParseColumn(TParseOptions Options) {
  TNodeHolder Node(NewNode(etFIELD, eoFIELD));
  const std::string FirstName = ShortString(TrimBlanks(TokenAsString()));
  Node->FieldName = FirstName;
  NextToken();
  if (!CheckToken('.')) return Node.Release();
  NextToken();
  const bool AllFields = CheckToken('*');
  // The syntax is checked before the permissions, so a missing name after the dot is reported as
  // such even where qualifiers are not allowed.
  if (!TokenIsSymbol() && !AllFields) ExpectedExpressionError("identifier", false);
  if (!Allows(Options, pmAllowTableQualifier)) InvalidExpressionError(false);
  if (AllFields && !Allows(Options, pmAllowAllFields)) InvalidExpressionError(false);
  Node->TokenText = SaveTokenLiteralString();
  Node->TableName = ShortString(
      StripFilePathAndExtension(FirstName, DataEngine().FileSettings().TableDataExtension));
  Node->FieldName = AllFields ? std::string("*") : ShortString(TrimBlanks(TokenAsString()));
  NextToken();
  return Node.Release();
}

// Accepts either the keyword or a comma as the separator and consumes it; What is the wording used
// in the error when neither is there.
void TExpressionGrammar::SkipKeywordOrComma(const char* Keyword, const char* What) {
  if (!CheckTokenSymbol(Keyword) && !CheckToken(',')) ExpectedExpressionError(What, false);
  NextToken();
}

}  // namespace vorlex
