// What the evaluator needs from tables and queries: sub-select IN, full-text
// search in a column, the last auto-increment value and table names for
// custom-function arguments. The cursor and the SQL engine install these
// services; a node's SourceTable or OwnerQuery is handed back to them as it
// stands (an SQL source table, a cursor or a query).
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

struct TEvaluatorTableServices {
  // Filters the sub-query to the rows matching the outer value of Node and
  // answers whether its result then holds any record. The outer value is
  // read as the evaluation reads its columns: RecordBuffer, UserData,
  // FieldCallback and LocaleID are the evaluator's own.
  bool (*SubSelectHasRows)(void* SubQuery, TExpToken& Node, void* RecordBuffer,
                           std::intptr_t UserData, pEvaluateFieldCallback FieldCallback,
                           std::int32_t LocaleID) = nullptr;
  // Full-text search of SearchText in a column's text. False (no cursor)
  // leaves Found unchanged.
  bool (*TextSearch)(void* SourceTable, std::uint16_t FieldNumber, const std::string& FieldName,
                     const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                     std::int32_t ColumnLength, bool& Found) = nullptr;
  // The number of occurrences; false when there is no cursor.
  bool (*TextOccurs)(void* SourceTable, std::uint16_t FieldNumber, const std::string& FieldName,
                     const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                     std::int32_t ColumnLength, std::int32_t& Count) = nullptr;
  // The last auto-increment value of the table's cursor; false without one.
  bool (*GetLastAutoIncID)(void* SourceTable, std::int32_t& ID) = nullptr;
  // The table name a custom-function argument is known by: the argument's
  // SQL source table's name when FunctionSource is an SQL source table, the
  // table of the argument's cursor when it is a cursor. False: use the
  // argument's TableName.
  bool (*ArgumentTableName)(void* FunctionSource, const TExpToken& Argument,
                            std::string& Name) = nullptr;
};

// Installs the services for every evaluation (null removes them) and returns
// the ones installed before. Without services sub-selects hold no rows, text
// searches find nothing and auto-increment values are 0.
const TEvaluatorTableServices* SetEvaluatorTableServices(const TEvaluatorTableServices* Services);
const TEvaluatorTableServices* EvaluatorTableServices();

}  // namespace vorlex
