// The table operations of OPTIMIZE, UPGRADE, EXPORT and IMPORT TABLE. They
// are pieces of the table cursor of their own; until the cursor offers
// them, each statement fails here with 11950 "... is not supported" after
// its preparation and checks, so that none ever reports a success it did
// not have, and the table and files stay untouched.
#pragma once

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

class TDataQuery;
class TFileColumns;

// Rebuilds Cursor's (closed, exclusive) table in the order of the query's
// ON index (empty: the primary index), NOBACKUP from the table options;
// progress is set. Returns the rows affected the operation reports.
std::int32_t RunOptimizeTable(TDataQuery& Query, TDataCursor& Cursor);
// Brings Cursor's (closed, exclusive) table files to the current format;
// stepped progress and log are set.
void RunUpgradeTable(TDataQuery& Query, TDataCursor& Cursor);
// Writes or reads the query's file (name, delimiter, headers, date and
// time formats, decimal separator) over Columns of Cursor's open table;
// progress is set. Returns the records written or read.
std::int32_t RunExportTable(TDataQuery& Query, TDataCursor& Cursor, const TFileColumns& Columns);
std::int32_t RunImportTable(TDataQuery& Query, TDataCursor& Cursor, const TFileColumns& Columns);

}  // namespace vorlex
