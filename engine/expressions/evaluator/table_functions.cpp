// The functions bound to a table: full-text search in a column and the last
// auto-increment value, through the installed table services.
#include <algorithm>
#include <string>

#include "engine/expressions/evaluator/evaluator_table_services.h"
#include "engine/expressions/evaluator/function_evaluation.h"

namespace vorlex::evaluator {

// The arguments are evaluated and a result is written even when no service can be asked: a search
// is then false, and a count or an ID is 0.
bool EvaluateTableFunction(TExpToken& Token, const TEvaluationContext& Context) {
  // May be null, so each use tests the pointer as well as the single service function.
  const TEvaluatorTableServices* Services = EvaluatorTableServices();
  switch (Token.TokenOperator) {
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: {
      TExpToken& Search = Argument(Token, 1);
      TExpToken& Column = Argument(Token, 2);
      Context.Evaluate(Search);
      Context.Evaluate(Column);
      const std::string SearchText(TextOf(Search));
      const auto SearchLength = static_cast<std::int32_t>(SearchText.size());
      if (Token.TokenOperator == eoTEXTSEARCH) {
        // The search is told the column's whole size less its terminator, so
        // it gets all of those bytes (within the node's buffer), terminated.
        const std::int32_t FieldLength =
            std::clamp(Column.DataSize - 1, 0, std::max(Column.ValueBufferSize, 0));
        // Built from a length, not up to a NUL, so bytes after an embedded NUL reach the search
        // too. With a DataSize of 21 and a buffer at least that large, 20 bytes are copied.
        const std::string ColumnBytes(Column.ValueData, static_cast<std::size_t>(FieldLength));
        bool Found = false;
        if (Services != nullptr && Services->TextSearch != nullptr && Column.SourceTable != nullptr)
          Services->TextSearch(Column.SourceTable, Column.FieldNumber, Column.FieldName,
                               SearchText.c_str(), SearchLength, ColumnBytes.c_str(), FieldLength,
                               Found);
        WriteBool(Token, Found);
      } else {
        // Unlike the search above, counting gets only the text before the first NUL, and its
        // length to match.
        const std::string ColumnText(TextOf(Column));
        std::int32_t Count = 0;
        // When the service answers false, whatever it left in Count is dropped and 0 is written.
        if (Services != nullptr && Services->TextOccurs != nullptr &&
            Column.SourceTable != nullptr &&
            !Services->TextOccurs(Column.SourceTable, Column.FieldNumber, Column.FieldName,
                                  SearchText.c_str(), SearchLength, ColumnText.c_str(),
                                  static_cast<std::int32_t>(ColumnText.size()), Count))
          Count = 0;
        WriteInt32(Token, Count);
      }
      return true;
    }
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: {
      std::int32_t ID = 0;
      // The table is taken from the function's own node, not from an argument, and no argument is
      // evaluated.
      if (Services != nullptr && Services->GetLastAutoIncID != nullptr &&
          Token.SourceTable != nullptr && !Services->GetLastAutoIncID(Token.SourceTable, ID))
        ID = 0;
      WriteInt32(Token, ID);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorlex::evaluator
