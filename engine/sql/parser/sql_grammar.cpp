/*
 * Cuts the source text of a parsed piece out of the statement, from a remembered offset to the
 * last token read.
 */
#include "engine/sql/parser/sql_grammar.h"

#include "engine/foundation/strings/text_utils.h"

namespace vorlex {

std::string TSqlGrammar::TextFrom(std::int32_t Offset) const {
  // No token has been read since Offset.
  if (FPrevTokenEnd <= Offset) return std::string();
  return FText.substr(static_cast<std::size_t>(Offset),
                      static_cast<std::size_t>(FPrevTokenEnd - Offset));
}

std::string TSqlGrammar::ExpressionTextFrom(std::int32_t Offset) const {
  return StripCRLFs(TextFrom(Offset));
}

}  // namespace vorlex
