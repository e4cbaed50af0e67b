// What a cursor offers the expression evaluator as a table: the last
// auto-increment value of its table, the table name a custom-function
// argument is known by, and full-text search in its columns. Column nodes of
// filters carry their cursor as SourceTable; these answer for such a cursor
// and decline anything else, so that an installer can try them after its
// own sources.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/evaluator/evaluator_table_services.h"

namespace vorlex {

// The last auto-increment value of SourceTable's table; false when
// SourceTable is no live open cursor.
bool CursorGetLastAutoIncID(void* SourceTable, std::int32_t& ID);
// The name of FunctionSource's table; false when it is no live cursor.
bool CursorArgumentTableName(void* FunctionSource, const TExpToken& Argument, std::string& Name);
// The services above with the cursor's full-text answers; the sub-select
// service left unset.
const TEvaluatorTableServices& CursorTableServices();

// Installs CursorTableServices for the evaluator unless services are
// installed already (an installer of its own, such as the SQL engine, keeps
// its own). Without it a cursor filter's LASTAUTOINC is 0 and TEXTSEARCH
// finds nothing.
void UseCursorTableServices();

}  // namespace vorlex
