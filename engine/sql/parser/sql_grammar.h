// The expression grammar as the SQL parser uses it: one per statement, shared
// by the statement's main query and every query nested in it. Besides the
// grammar it lets the parser remember positions in the text of its own, so
// that a nested query never moves the marks of the query around it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/parser/expression_grammar.h"

namespace vorlex {

class TSqlGrammar : public TExpressionGrammar {
 public:
  TSqlGrammar(void* Owner, TQueryServices* Services) : TExpressionGrammar(Owner, Services) {}

  // Offset of the current token in the text.
  std::int32_t TokenOffset() const { return FTokenStart; }
  // The text from Offset to the end of the last token read, as written.
  std::string TextFrom(std::int32_t Offset) const;
  // The same with line breaks removed (item texts).
  std::string ExpressionTextFrom(std::int32_t Offset) const;
  // True once the text has ended.
  bool AtEnd() const { return TokenClass() == tcEndOfText; }
  // The current token as written.
  std::string TokenText() const { return TokenLiteralString(); }
};

}  // namespace vorlex
