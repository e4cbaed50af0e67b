// The table restructuring ALTER TABLE runs once preparation has built the
// new options, fields and indexes: the cursor's AlterTable with the
// prepared definitions, which keeps every record's values under their field
// numbers and does no more work than the change needs.
#pragma once

#include <span>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/tableops/table_operations.h"

namespace vorlex {

class TDataQuery;

// Restructures Cursor's (closed, exclusive) table to Request, Fields and
// Indexes (the query's secondary count), keeping the records; the old files
// are kept as backups unless NOBACKUP was written. Progress and data-lost
// callbacks are the caller's to install on Cursor: data-lost questions are
// answered by the cursor's callback when it has one, else the cursor's own
// rule applies (a dropped column or an unconvertible value is given up, a
// record that cannot be kept stops the alter with its error). An alter a
// data-lost answer stopped leaves the table as it was and raises nothing.
void RunAlterTable(TDataQuery& Query, TDataCursor& Cursor, const TCreateTableRequest& Request,
                   std::span<TFieldDefinition* const> Fields, TIndexSlots Indexes);

}  // namespace vorlex
