// SELECT columns: their correlation names, plain columns, expression columns
// and aggregates, with the hidden columns that compute the aggregates inside
// an expression column.
#include <memory>
#include <vector>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/os/short_string.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

namespace {

// The option for all fields lets "*" through as a column; parameters and sub-selects are not among
// the options.
constexpr TParseOptions kColumnOptions =
    ParseOption(pmAllowAggregates) | ParseOption(pmAllowAllFields) |
    ParseOption(pmAllowExtPredicates) | ParseOption(pmAllowTableQualifier);
constexpr TParseOptions kQualifier = ParseOption(pmAllowTableQualifier);

// Maps an aggregate's operator to the way its column is calculated; rcNone marks a column that
// calculates nothing, and ParseSelectQuery tests for it.
TResultCalculation CalculationFor(TExpOperator Operator) {
  switch (Operator) {
    case eoSUM:
      return rcSum;
    case eoRUNSUM:
      return rcRunSum;
    case eoCOUNT:
      return rcCount;
    case eoMIN:
      return rcMin;
    case eoMAX:
      return rcMax;
    case eoAVG:
      return rcAvg;
    case eoSTDDEV:
      return rcStdDev;
    default:
      return rcNone;
  }
}

// Looks at this node alone; ContainsAggregates is what finds an aggregate deeper in a tree.
bool IsAggregateNode(const TExpToken* Node) {
  return Node->TokenType == etFUNC && IsAggregateOperator(Node->TokenOperator);
}

}  // namespace

// Sorts each column into one of three kinds. "Price" is a plain column; "SUM(Price)" is an
// aggregate that the column itself computes; "SUM(Price) + 1" is an expression, for which
// SUM(Price) gets a hidden column. Anything else is an expression without aggregates.
void TSqlParser::ParseSelectColumnExpression() {
  auto Owned = std::make_unique<TResultField>(&FQuery);
  TResultField& Field = *Owned;
  FQuery.ResultFields().push_back(std::move(Owned));
  const std::int32_t Start = P.TokenOffset();
  Field.Expression.reset(P.ParseExpression1(kColumnOptions));
  // Cut before the alias is read, which keeps the alias out of the text.
  Field.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
  bool HasAlias = false;
  if (IsWord("AS")) {
    P.NextToken();
    HasAlias = true;
  } else {
    // Without AS, a name directly after the expression is the alias; INTO and FROM are excepted
    // because they open the next clauses.
    HasAlias = P.TokenIsSymbol() && !IsWord("INTO") && !IsWord("FROM");
  }
  if (HasAlias) {
    Field.AsNameExpression.reset(P.ParseExpression8(kQualifier));
    V.CheckFieldTokenType(Field.AsNameExpression.get());
    Field.ResultName = Field.AsNameExpression->FieldName;
    // Must be set before SetupAggregateResultField runs, as that clears a result name still marked
    // as default.
    Field.ResultNameIsDefault = false;
  }
  TExpToken* Tree = Field.Expression.get();
  TQueryFlags& Flags = FQuery.Flags();
  if (Tree->TokenType == etFIELD) {
    Field.IsExpression = false;
    Field.TableQualifier = Tree->TableName;
    Field.SetFieldName(Tree->FieldName);
  } else if (ContainsAggregates(Tree)) {
    if (IsAggregateNode(Tree)) {
      SetupAggregateResultField(Field, Field.ExpressionText);
    } else {
      CreateAggregateResultFields(Tree);
      Field.IsExpression = true;
      Field.ExpressionContainsAggregates = true;
      Flags.ExpressionColumnsPresent = true;
      Flags.ExpressionContainsAggregates = true;
    }
  } else {
    Field.IsExpression = true;
    Flags.ExpressionColumnsPresent = true;
  }
}

// Fills in a column whose expression is a single aggregate, whether visible or hidden. What it
// sums, counts or compares is the argument: for "SUM(Price)" SourceFieldName becomes Price and
// IsExpression false, while "SUM(Price * 2)" stays an expression.
void TSqlParser::SetupAggregateResultField(TResultField& Field, const std::string& Text) {
  TExpToken* Aggregate = Field.Expression.get();
  TExpToken* Argument = Aggregate->GetArgumentExpToken(0);
  if (Argument != nullptr && ContainsAggregates(Argument)) {
    // A hidden column's copy carries no position; the node in the text does.
    const TExpToken* At = Field.AggregateNode != nullptr ? Field.AggregateNode : Aggregate;
    V.GeneralError(At->SourceLine, At->SourceColumn, "Invalid nesting of aggregate functions");
  }
  TQueryFlags& Flags = FQuery.Flags();
  Field.Calculation = CalculationFor(Aggregate->TokenOperator);
  // These flags describe the query as a whole, so they are raised by any column and not lowered by
  // the next.
  if (Field.Calculation == rcRunSum) Flags.RunSumUsed = true;
  if (Field.Calculation == rcAvg) Flags.AvgUsed = true;
  if (Field.Calculation == rcStdDev) Flags.StdDevUsed = true;
  // An aggregate without an argument has its Calculation by now; the rest describes the argument
  // and doesn't apply.
  if (Argument == nullptr) return;
  Field.ExpressionText = Text;
  if (Argument->TokenType == etFIELD) {
    Field.IsExpression = false;
    Field.TableQualifier = Argument->TableName;
    Field.SourceFieldName = Argument->FieldName;
    // "COUNT(*)" is marked apart from "COUNT(Price)", as its star names no single column.
    Field.CountAll = Field.Calculation == rcCount && Argument->FieldName == "*";
    // The result is named by preparation; an AS name stays.
    if (Field.ResultNameIsDefault) Field.ResultName.clear();
  } else {
    Field.IsExpression = true;
    Flags.ExpressionColumnsPresent = true;
  }
}

// Finds the outermost aggregates in a mixed expression and makes a hidden column for each. "SUM(a)
// + MAX(b)" gives two, in that order. A column outside an aggregate, as b in "SUM(a) + b", is an
// error.
void TSqlParser::CreateAggregateResultFields(TExpToken* Tree) {
  // Walked with a stack of its own: trees may be thousands of levels deep.
  std::vector<TExpToken*> Pending{Tree};
  while (!Pending.empty()) {
    TExpToken* Node = Pending.back();
    Pending.pop_back();
    // Operands are pushed without a test, so a leaf leaves null entries here.
    if (Node == nullptr) continue;
    if (Node->TokenType == etFIELD) {
      V.GeneralError(Node->SourceLine, Node->SourceColumn,
                     "Invalid use of non-aggregated column in expression");
    }
    if (IsAggregateNode(Node)) {
      auto Owned = std::make_unique<TResultField>(&FQuery);
      TResultField& Hidden = *Owned;
      FQuery.HiddenResultFields().push_back(std::move(Owned));
      Hidden.IsHiddenAggregate = true;
      // This points into the visible column's tree, which the hidden column doesn't own; the tree
      // must stay in place while it is used. The expression below is a separate copy that the
      // hidden column owns.
      Hidden.AggregateNode = Node;
      Hidden.Expression.reset(CopyExpressionTokens(Node));
      std::string Literal;
      BuildExpressionLiteral(Node, Literal);
      Hidden.ExpressionText = ShortString(Literal);
      SetupAggregateResultField(Hidden, Hidden.ExpressionText);
      // The operands of an aggregate aren't walked: a column inside is allowed there, and
      // SetupAggregateResultField has already refused a nested aggregate.
      continue;
    }
    // Pushed in reverse so that the text's first operand is looked at first.
    for (auto It = Node->Arguments.rbegin(); It != Node->Arguments.rend(); ++It) {
      Pending.push_back(*It);
    }
    // Right goes on before left, so left comes off the stack first.
    Pending.push_back(Node->RightToken);
    Pending.push_back(Node->LeftToken);
  }
}

}  // namespace vorlex
