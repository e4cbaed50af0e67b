// The grammar half of the expression parser: a recursive descent over eight
// precedence levels (OR down to primaries) that turns the token stream of the
// lexer into an expression tree, plus the SQL type names. One grammar serves
// filters and every expression inside SQL statements; what a caller may use
// is switched by its set of parse modifiers. Only the tree is built here:
// column types and most function types are settled by the verifier.
#pragma once

#include <string>
#include <vector>

#include "engine/expressions/lexer/expression_parser.h"
#include "engine/expressions/parser/query_services.h"
#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TNodeHolder;
class TParameterScope;

class TExpressionGrammar : public TExpressionParser {
 public:
  // Services: the SQL engine's sub-query and parameter services when the
  // owner is an SQL statement; null for filters.
  explicit TExpressionGrammar(void* Owner, TQueryServices* Services = nullptr);

  TQueryServices* QueryServices = nullptr;

  // Each returns the root of the parsed tree and leaves the parser on the
  // first token after it; callers start with NextToken after SetExpression.
  // On an error nothing of the partial tree is left behind.
  TExpToken* ParseExpression1(TParseOptions Options);  // OR
  TExpToken* ParseExpression2(TParseOptions Options);  // AND
  TExpToken* ParseExpression3(TParseOptions Options);  // NOT
  TExpToken* ParseExpression4(TParseOptions Options);  // comparisons and predicates
  TExpToken* ParseExpression5(TParseOptions Options);  // + - ||
  TExpToken* ParseExpression6(TParseOptions Options);  // * / MOD
  TExpToken* ParseExpression7(TParseOptions Options);  // unary + -
  TExpToken* ParseExpression8(TParseOptions Options);  // primaries

  // Reads an SQL type name into Node (its DataType and SubType; length,
  // precision and scale become arguments 1 and 2). An unknown name returns
  // false without consuming anything when Optional, else raises.
  bool ParseDataTypeExpression(TExpToken* Node, TParseOptions Options, bool Optional);

  // Raises the invalid-expression error when Node is a lone "*" column, so
  // that "*" never becomes an operand.
  void CheckForAllFields(const TExpToken* Node);

 private:
  friend class TParameterScope;

  // The levels themselves; the public entry points wrap them.
  TExpToken* ParseOr(TParseOptions Options);
  TExpToken* ParseAnd(TParseOptions Options);
  TExpToken* ParseNot(TParseOptions Options);
  TExpToken* ParseCompare(TParseOptions Options);
  TExpToken* ParseSum(TParseOptions Options);
  TExpToken* ParseProduct(TParseOptions Options);
  TExpToken* ParseSign(TParseOptions Options);
  TExpToken* ParsePrimary(TParseOptions Options);
  TExpToken* ParsePrimaryNode(TParseOptions Options);
  bool ParseDataType(TExpToken* Node, TParseOptions Options, bool Optional);

  TExpToken* NewNode(TExpTokenType Type, TExpOperator Operator);
  // Both take Left from the caller's holder once their own node holds it.
  TExpToken* ParseComparison(TNodeHolder& Left, TParseOptions Options);
  TExpToken* ParsePredicate(TNodeHolder& Left, TParseOptions Options, bool Negated);
  void ParseSubSelect(TExpToken* Node);
  TExpToken* ParseConstant();
  TExpToken* ParseColumn(TParseOptions Options);
  // A built-in or custom function starting at the current identifier; null
  // when the name is neither.
  TExpToken* ParseFunction(TParseOptions Options);
  TExpToken* ParseCase(TParseOptions Options);
  TExpToken* ParseCustomFunction(TParseOptions Options);
  // Steps over Keyword or a comma, else raises the "expected" error with What.
  void SkipKeywordOrComma(const char* Keyword, const char* What);

  // Parameter markers wait here until the outermost parse call succeeds, so
  // that the statement never keeps a marker of a tree a failed parse freed.
  std::vector<TExpToken*> FPendingParameters;
  int FParseDepth = 0;
  // Primaries being read one inside another (brackets, function arguments).
  int FNestingDepth = 0;
  // Depth of the tree the last level returned, and the deepest tree noted
  // since the primary being read began; see NoteDepth.
  int FLastDepth = 0;
  int FInnerDepth = 0;
  // Records that Node, still held by its level, roots a tree Depth nodes deep;
  // raises the invalid-expression error at Node when that is too deep.
  void NoteDepth(const TExpToken* Node, int Depth);
};

}  // namespace vorlex
