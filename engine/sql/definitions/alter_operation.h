// The table restructuring ALTER TABLE runs once preparation has built the
// new options, fields and indexes. The cursor's restructuring is its own
// piece of the table cursor; until the cursor offers it, the statement
// fails with 11950 "... is not supported" and the table stays untouched.
#pragma once

#include <span>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"

namespace vorlex {

class TDataQuery;

// Restructures Cursor's (closed, exclusive) table to Request, Fields and
// Indexes (the query's secondary count), keeping the records; NOBACKUP from
// the query's table options. Progress and data-loss callbacks are set.
void RunAlterTable(TDataQuery& Query, TDataCursor& Cursor, const TCreateTableRequest& Request,
                   std::span<TFieldDefinition* const> Fields, TIndexSlots Indexes);

}  // namespace vorlex
