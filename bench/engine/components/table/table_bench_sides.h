// The two sides the table benchmark measures the table component against,
// kept apart from the component's own translation unit: the bare table
// cursor and SQLite 3 over the same rows of "bench" (id the unique key,
// name, qty). Each call reads the fields of every row it reaches and adds
// them to a checksum, so that nothing is optimised away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vorlex {
class TDataCursor;
class TDataDirectory;
}  // namespace vorlex

namespace vorlex::tablebench {

// The name and qty of row id (from 1).
std::string RowName(int ID);
int RowQty(int ID);

// A cursor on "bench" ordered by its primary index.
class TCursorSide {
 public:
  explicit TCursorSide(TDataDirectory* Database);
  ~TCursorSide();
  // Finds the key and reads the row; false when it is missing.
  bool FindKey(std::int32_t Key, std::int64_t& Sum);
  // Ranges the cursor over [Low, High] and reads every row; the rows read.
  std::int64_t ReadRange(std::int32_t Low, std::int32_t High, std::int64_t& Sum);

 private:
  std::unique_ptr<TDataCursor> FCursor;
  std::unique_ptr<std::uint8_t[]> FSearch, FHigh, FRow;
};

// A SQLite database at Path holding the same rows, and its two prepared
// statements.
class TLiteSide {
 public:
  TLiteSide(const std::string& Path, int Rows);
  ~TLiteSide();
  bool FindKey(std::int32_t Key, std::int64_t& Sum);
  std::int64_t ReadRange(std::int32_t Low, std::int32_t High, std::int64_t& Sum);

 private:
  sqlite3* FDatabase = nullptr;
  sqlite3_stmt* FPoint = nullptr;
  sqlite3_stmt* FRange = nullptr;
};

}  // namespace vorlex::tablebench
