/*
 * Builds and reads the rows that the table benchmark compares, once through the engine's bare
 * cursor and once through SQLite. The row generators give both databases the same values for an
 * ID, so both sides add the same amounts to the caller's running sum. Each side does its set-up in
 * the constructor, leaving the timed calls to place keys, step and read. Search buffers and
 * prepared statements are reused between calls, so one object serves one call at a time.
 */
#include "bench/engine/components/table/table_bench_sides.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex::tablebench {

namespace {

constexpr std::uint16_t FieldID = 1;
constexpr std::uint16_t FieldName = 2;
constexpr std::uint16_t FieldQty = 3;

void Exec(sqlite3* Database, const char* Text) {
  if (sqlite3_exec(Database, Text, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Database));
}

void ReadRow(TDataCursor& Cursor, const std::uint8_t* Row, std::int64_t& Sum) {
  std::int32_t ID = 0, Qty = 0;
  // The name column is created 24 wide, so 32 bytes leave room for the terminator strlen needs.
  char Name[32];
  bool Null = false;
  Cursor.GetField(FieldID, Row, &ID, Null);
  Cursor.GetField(FieldName, Row, Name, Null);
  Cursor.GetField(FieldQty, Row, &Qty, Null);
  Sum += ID + Qty + static_cast<std::int64_t>(std::strlen(Name));
}

void ReadRow(sqlite3_stmt* Statement, std::int64_t& Sum) {
  Sum += sqlite3_column_int(Statement, 0) + sqlite3_column_int(Statement, 2);
  // Fetching the text first makes the byte count below that of its UTF-8 form; the pointer itself
  // is not needed.
  sqlite3_column_text(Statement, 1);
  Sum += sqlite3_column_bytes(Statement, 1);
}

}  // namespace

std::string RowName(int ID) {
  // Scatters the numbers so that neighbouring IDs get unlike names: ID 1 gives 7919, ID 13 gives
  // 102947 % 100003 = 2944.
  return "row name " + std::to_string((ID * 7919) % 100003);
}

int RowQty(int ID) {
  return ID % 97;
}

TCursorSide::TCursorSide(TDataDirectory* Database)
    : FCursor(std::make_unique<TDataCursor>(Database, false)) {
  FCursor->SetTableName("bench");
  FCursor->OpenCursor();
  const std::size_t Size = FCursor->GetRecordSize();
  FSearch = std::make_unique<std::uint8_t[]>(Size);
  FHigh = std::make_unique<std::uint8_t[]>(Size);
  FRow = std::make_unique<std::uint8_t[]>(Size);
  // Cleared once only: later calls overwrite just the id, the one field they search by.
  FCursor->ClearRecord(FSearch.get());
  FCursor->ClearRecord(FHigh.get());
}

TCursorSide::~TCursorSide() {
  FCursor->CloseCursor(true);
}

bool TCursorSide::FindKey(std::int32_t Key, std::int64_t& Sum) {
  FCursor->PutField(FieldID, FSearch.get(), &Key, false, false);
  if (!FCursor->Find(TSearchData::Record, FSearch.get(), 0, TFindMode::Exact, 0, FRow.get()))
    return false;
  ReadRow(*FCursor, FRow.get(), Sum);
  return true;
}

std::int64_t TCursorSide::ReadRange(std::int32_t Low, std::int32_t High, std::int64_t& Sum) {
  FCursor->PutField(FieldID, FSearch.get(), &Low, false, false);
  FCursor->PutField(FieldID, FHigh.get(), &High, false, false);
  FCursor->SetRange(TSearchData::Record, FSearch.get(), 0, FHigh.get(), 0);
  // Starts before the first row of the new range, wherever the previous call left the cursor.
  FCursor->SetToBegin();
  std::int64_t Read = 0;
  while (FCursor->GetNextRecord(FRow.get()) == 0) {
    ReadRow(*FCursor, FRow.get(), Sum);
    ++Read;
  }
  return Read;
}

TLiteSide::TLiteSide(const std::string& Path, int Rows) {
  if (sqlite3_open(Path.c_str(), &FDatabase) != SQLITE_OK)
    throw std::runtime_error("cannot open the SQLite database");
  Exec(FDatabase, "PRAGMA synchronous=OFF");
  Exec(FDatabase, "CREATE TABLE bench (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)");
  // One transaction around the load spares a commit per row.
  Exec(FDatabase, "BEGIN");
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(FDatabase, "INSERT INTO bench VALUES (?, ?, ?)", -1, &Insert, nullptr);
  for (int ID = 1; ID <= Rows; ++ID) {
    const std::string Name = RowName(ID);
    sqlite3_bind_int(Insert, 1, ID);
    // SQLite must copy the text, as Name dies with each pass.
    sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(Insert, 3, RowQty(ID));
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  Exec(FDatabase, "COMMIT");
  sqlite3_prepare_v2(FDatabase, "SELECT id, name, qty FROM bench WHERE id = ?", -1, &FPoint,
                     nullptr);
  sqlite3_prepare_v2(FDatabase, "SELECT id, name, qty FROM bench WHERE id BETWEEN ? AND ?", -1,
                     &FRange, nullptr);
}

TLiteSide::~TLiteSide() {
  // Statements go first: sqlite3_close refuses a connection that still has some.
  sqlite3_finalize(FPoint);
  sqlite3_finalize(FRange);
  sqlite3_close(FDatabase);
}

bool TLiteSide::FindKey(std::int32_t Key, std::int64_t& Sum) {
  sqlite3_bind_int(FPoint, 1, Key);
  const bool Found = sqlite3_step(FPoint) == SQLITE_ROW;
  if (Found) ReadRow(FPoint, Sum);
  // Reset only after the columns are read, and on a miss too, so that the next call can bind
  // again.
  sqlite3_reset(FPoint);
  return Found;
}

std::int64_t TLiteSide::ReadRange(std::int32_t Low, std::int32_t High, std::int64_t& Sum) {
  sqlite3_bind_int(FRange, 1, Low);
  sqlite3_bind_int(FRange, 2, High);
  std::int64_t Read = 0;
  // BETWEEN includes both ends: 7920 to 8119 reads 200 rows.
  while (sqlite3_step(FRange) == SQLITE_ROW) {
    ReadRow(FRange, Sum);
    ++Read;
  }
  sqlite3_reset(FRange);
  return Read;
}

}  // namespace vorlex::tablebench
