// CREATE TABLE, ALTER TABLE and CREATE INDEX: preparation turns the parsed
// column and index definitions into the query's working field and index
// definitions (see working_definitions.h) on a cursor over the named table;
// execution hands them to the cursor's table creation, alteration or index
// creation, with the statement's progress and data-loss callbacks. Errors of
// preparation are 11949 at the item's position; the table operations' own
// errors pass unchanged.
#pragma once

namespace vorlex {

class TDataQuery;

// Column definitions become field definitions 1, 2, ... (field number =
// position). Without index definitions slot 0 is the automatic primary
// index over the record ID; otherwise the indexes in the order written
// (column PRIMARY KEY and UNIQUE, then the table's PRIMARY KEY) fill slot 0,
// then 1, 2, ...: the first one written is the primary index. Slot 31 is the
// full-text index of a TEXT INDEX clause.
void PrepareCreateTableQuery(TDataQuery& Query);
// With IF NOT EXISTS and an existing table nothing happens; otherwise the
// table is made with the statement's table options and full-text options.
void ExecuteCreateTableQuery(TDataQuery& Query);

// Opens the table exclusively to resolve the index columns against its
// fields; slot 0 holds the statement's index. The table is closed again.
void PrepareCreateIndexQuery(TDataQuery& Query);
// With IF NOT EXISTS and an index of that name nothing happens; otherwise
// the table is opened exclusively and the index added over every record. A
// record the new unique index cannot keep stops the build (the table left
// as it was) unless the statement's data-loss callback accepts its loss.
void ExecuteCreateIndexQuery(TDataQuery& Query);

// Reads the table (exclusively) and applies the statement's changes to
// copies of its options, fields and indexes; any change marks the table for
// restructuring. Options not given keep the table's values; a new column
// gets the next field number above the table's largest, so no field number
// is ever reused. With IF EXISTS and no such table nothing is prepared.
void PrepareAlterTableQuery(TDataQuery& Query);
// Restructures the table when preparation marked it (and it exists).
void ExecuteAlterTableQuery(TDataQuery& Query);

}  // namespace vorlex
