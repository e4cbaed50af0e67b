// Filling a benchmark's tables with generated rows, the one way every
// benchmark fills them: the engine's table through a cursor's AppendRecord
// (each record keyed in every index the way a user's post keys it), SQLite's
// table through one prepared INSERT inside one transaction. The caller says
// what row I holds; the loops, buffers and statements live here.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex::sidebyside {

// Appends Rows records to Cursor's table (the cursor is open and writable).
// Put(Buffer, I) fills record I into a buffer the cursor initialised with
// its defaults. The cursor's position does not follow the new records.
template <class TPut>
void AppendRows(TDataCursor& Cursor, std::int64_t Rows, TPut Put) {
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  for (std::int64_t I = 0; I < Rows; ++I) {
    Cursor.InitRecord(Buffer.data());
    Put(Buffer.data(), I);
    Cursor.AppendRecord(Buffer.data(), {.Reposition = false});
  }
}

// Inserts Rows rows into Db in one transaction through the statement
// InsertSql; Bind(Statement, I) binds row I's values.
template <class TBind>
void InsertRows(sqlite3* Db, const char* InsertSql, std::int64_t Rows, TBind Bind) {
  sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, InsertSql, -1, &Insert, nullptr);
  for (std::int64_t I = 0; I < Rows; ++I) {
    Bind(Insert, I);
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace vorlex::sidebyside
