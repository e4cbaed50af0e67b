// The table a definition or maintenance statement works on. Preparation
// makes a closed cursor on the table the statement names, in the
// statement's database, and leaves it with the query as its result cursor;
// execution sets how it opens and acts through it. A table the execution
// opens is closed again on every exit (TOpenTarget).
#pragma once

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

class TDataQuery;

// How the statement's table is opened.
enum class TTargetAccess : bool { Shared, Exclusive };

// Frees the query's result and makes a closed cursor on the target table,
// which becomes the query's result cursor, after checking the statement
// kind's right on the table's database. A name with a database or directory
// part ("db\table", "db/table") names a table of that database, which is
// opened for the query (see named_database.h) and closed with its result;
// otherwise the table is in the statement's own database.
TDataCursor& AssignTargetTable(TDataQuery& Query);

// The cursor AssignTargetTable made; 11950 when the query was not prepared.
TDataCursor& TargetTable(TDataQuery& Query);

// Marks the target as the table operations want it: not temporary, not a
// result set, opened as Access says.
void SetTargetAccess(TDataCursor& Cursor, TTargetAccess Access);

// Whether the target's table exists in the statement's database.
bool TargetExists(TDataCursor& Cursor);

// Opens a cursor for the length of one operation. Close ends it and lets a
// failure of the close through; otherwise the destructor closes the cursor
// and keeps quiet, so that the operation's own failure is the one reported.
class TOpenTarget {
 public:
  explicit TOpenTarget(TDataCursor& ACursor);
  ~TOpenTarget();
  TOpenTarget(const TOpenTarget&) = delete;
  TOpenTarget& operator=(const TOpenTarget&) = delete;

  void Close();

 private:
  TDataCursor& Cursor;
};

}  // namespace vorlex
