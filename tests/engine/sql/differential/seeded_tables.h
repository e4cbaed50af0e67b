// The tables the differential tests compare on, generated from one seed and
// written the same way into the engine (CREATE TABLE and CREATE INDEX
// through SQL, rows through the cursor's AppendRecord) and into a SQLite
// peer: t1(id, a, b, f, s) and t2(id, a, s). Numbers hold NULLs; strings
// are short ASCII words, never empty, sometimes NULL; floats are quarters,
// so that sums and averages are exact in both engines.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/statement/query_statement.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {

enum class TValueKind : std::uint8_t { Integer, Float, Text };

struct TSeededColumn {
  std::string Name;
  TValueKind Kind = TValueKind::Integer;
};

struct TSeededTable {
  std::string Name;
  std::vector<TSeededColumn> Columns;
  std::vector<TRow> Rows;  // values as SQL literals of the peer, nullopt for NULL
};

// The words the text columns take: case pairs and shared letters, so that
// LIKE patterns and case-mapped comparisons have something to tell apart.
const std::vector<std::string>& SeededWords();

// t1 with Rows1 rows (id 1..Rows1) and t2 with Rows2 rows (id 1..Rows2).
std::vector<TSeededTable> GenerateTables(std::mt19937& Random, int Rows1, int Rows2);

// Creates the tables in the statement's database (indexes on t1.a, t1.s and
// t2.a when Indexed) and appends their rows; then the same into Peer.
void WriteTables(TQueryStatement& Statement, const std::vector<TSeededTable>& Tables, bool Indexed,
                 TSqlitePeer& Peer);

}  // namespace vorlex::testing
