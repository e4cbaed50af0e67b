/*
 * Carries the evaluator's full-text questions to the cursor behind a column: once installed in a
 * service table, each function turns the untyped source back into a cursor and passes the other
 * arguments on unchanged.
 */
#include "engine/cursor/core/evaluator_text_services.h"

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

bool CursorTextSearch(void* SourceTable, std::uint16_t FieldNumber, const std::string& FieldName,
                      const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                      std::int32_t ColumnLength, bool& Found) {
  // The return value tells whether a cursor answered, not whether the text matched; on false,
  // Found keeps the caller's value.
  if (SourceTable == nullptr) return false;
  Found =
      static_cast<TDataCursor*>(SourceTable)
          ->TextSearch(FieldNumber, FieldName, SearchText, SearchLength, ColumnText, ColumnLength);
  return true;
}

bool CursorTextOccurs(void* SourceTable, std::uint16_t FieldNumber, const std::string& FieldName,
                      const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                      std::int32_t ColumnLength, std::int32_t& Count) {
  if (SourceTable == nullptr) return false;
  // The cast checks nothing at run time, so the pointer must have been stored as a TDataCursor*.
  Count =
      static_cast<TDataCursor*>(SourceTable)
          ->TextOccurs(FieldNumber, FieldName, SearchText, SearchLength, ColumnText, ColumnLength);
  return true;
}

// Other members of Services keep what they held.
void UseCursorTextServices(TEvaluatorTableServices& Services) {
  Services.TextSearch = CursorTextSearch;
  Services.TextOccurs = CursorTextOccurs;
}

}  // namespace vorlex
