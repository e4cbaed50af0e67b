// The cursor's answers to the evaluator's full-text questions: TEXTSEARCH and
// TEXTOCCURS over a column whose source is a table cursor (a filter's own
// cursor). Whoever installs the evaluator's table services takes these two
// for cursors.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/evaluator/evaluator_table_services.h"

namespace vorlex {

// SourceTable is a TDataCursor; false (no answer) when it is null.
bool CursorTextSearch(void* SourceTable, std::uint16_t FieldNumber, const std::string& FieldName,
                      const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                      std::int32_t ColumnLength, bool& Found);
bool CursorTextOccurs(void* SourceTable, std::uint16_t FieldNumber, const std::string& FieldName,
                      const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                      std::int32_t ColumnLength, std::int32_t& Count);

// Services sets the two text members to the ones above.
void UseCursorTextServices(TEvaluatorTableServices& Services);

}  // namespace vorlex
