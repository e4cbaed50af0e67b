// The two sides the dataset benchmark measures the dataset against, kept
// apart from the dataset's own translation unit: the bare table cursor and
// SQLite 3 over the same people rows. Each call reads every field of every
// row, or finds each key once, and returns a checksum so that nothing is
// optimised away.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace vorlex {
class TDataDirectory;
}

namespace vorlex::datasetbench {

// Every field of every row through a fresh cursor on "people".
double CursorReadAll(TDataDirectory* Database);
// The cursor's Locate of each key 1 ... Rows on the id field.
std::int64_t CursorLocateEach(TDataDirectory* Database, int Rows);

// A SQLite database at Path holding the same rows (id the primary key).
sqlite3* CreateSQLitePeople(const std::string& Path, int Rows);
double SQLiteReadAll(sqlite3* Database);
// A prepared indexed SELECT of each key 1 ... Rows.
std::int64_t SQLiteSelectEach(sqlite3* Database, int Rows);

}  // namespace vorlex::datasetbench
