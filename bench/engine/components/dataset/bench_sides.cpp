/*
 * Reads and searches the people table in two ways, through the engine's bare cursor and through
 * SQLite, so that a caller can time each. The SQLite table is filled from the same PersonRow
 * generator the test support offers, and its connection is then handed to the two SQLite readers.
 * The full reads add the fields and BLOB lengths into a checksum; the searches count the keys
 * found. Cursors and statements are made and released within each call, so nothing is carried from
 * one call to the next except the database itself.
 */
#include "bench/engine/components/dataset/bench_sides.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "tests/engine/components/dataset/people_table.h"

namespace vorlex::datasetbench {

using testing::PersonRow;
using testing::TPerson;

namespace {

// For statements whose rows are not needed; a failure throws with the connection's own message.
void Exec(sqlite3* Database, const char* Text) {
  if (sqlite3_exec(Database, Text, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Database));
}

// Copies the whole BLOB out, though only its length is returned, so the cost of reading the
// content is included. Room grows to the largest BLOB met and is reused from row to row.
std::int32_t BlobLength(TDataCursor& Cursor, std::uint16_t Field, std::uint8_t* Image,
                        std::vector<char>& Room) {
  bool Null = true;
  // No destination is passed: the call is made for the null flag alone. A null field returns 0
  // before OpenBlob, so FreeBlob is reached only for a BLOB that was opened.
  Cursor.GetField(Field, Image, nullptr, Null);
  if (Null) return 0;
  Cursor.OpenBlob(Field, Image, {});
  const std::int32_t Size = Cursor.GetBlobSize(Field, Image, TBlobFieldList::Logical);
  if (Room.size() < static_cast<std::size_t>(Size)) Room.resize(static_cast<std::size_t>(Size));
  if (Size > 0) Cursor.GetBlob(Field, Image, 0, Room.data(), Size, TBlobFieldList::Logical);
  Cursor.FreeBlob(Field, Image, TBlobFieldList::Logical);
  return Size;
}

}  // namespace

double CursorReadAll(TDataDirectory* Database) {
  std::unique_ptr<TDataCursor> Cursor(testing::OpenPeople(Database));
  std::vector<std::uint8_t> Image(Cursor->GetRecordSize());
  std::vector<char> Room;
  double Sum = 0;
  bool Null = false;
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(Image.data()) == 0) {
    std::int32_t ID = 0, Born = 0;
    double Amount = 0, Price = 0, Stamp = 0;
    // The size of this buffer is not passed to GetField, so the table's name column has to fit in
    // 64 bytes.
    char Name[64];
    Cursor->GetField(testing::pID, Image.data(), &ID, Null);
    Cursor->GetField(testing::pName, Image.data(), Name, Null);
    Cursor->GetField(testing::pAmount, Image.data(), &Amount, Null);
    Cursor->GetField(testing::pPrice, Image.data(), &Price, Null);
    Cursor->GetField(testing::pBorn, Image.data(), &Born, Null);
    Cursor->GetField(testing::pStamp, Image.data(), &Stamp, Null);
    Sum += ID + Amount + Price + Born + Stamp + (Null ? 0 : Name[0]);
    Sum += BlobLength(*Cursor, testing::pNotes, Image.data(), Room);
    Sum += BlobLength(*Cursor, testing::pLogo, Image.data(), Room);
  }
  Cursor->CloseCursor(true);
  return Sum;
}

// Returns the sum of Locate's results, one search for each key.
std::int64_t CursorLocateEach(TDataDirectory* Database, int Rows) {
  std::unique_ptr<TDataCursor> Cursor(testing::OpenPeople(Database));
  std::vector<std::uint8_t> Search(Cursor->GetRecordSize());
  TLocateFields Fields{};
  Fields[0] = testing::pID;
  std::int64_t Found = 0;
  for (std::int32_t Key = 1; Key <= Rows; ++Key) {
    // Search is both the key record and the last argument of Locate, so it is cleared and given
    // its key again before each search.
    Cursor->ClearRecord(Search.data());
    Cursor->PutField(testing::pID, Search.data(), &Key, false, false);
    Found += Cursor->Locate(1, Fields, Search.data(), TCaseMatch::Sensitive, 0, Search.data());
  }
  Cursor->CloseCursor(true);
  return Found;
}

// The caller owns the returned connection and must close it. All rows go in under one transaction,
// which spares a commit for each row.
sqlite3* CreateSQLitePeople(const std::string& Path, int Rows) {
  sqlite3* Database = nullptr;
  if (sqlite3_open(Path.c_str(), &Database) != SQLITE_OK)
    throw std::runtime_error("cannot open the SQLite database");
  Exec(Database,
       "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, amount REAL, price REAL, "
       "born INTEGER, stamp REAL, notes TEXT, logo BLOB)");
  Exec(Database, "CREATE INDEX ByName ON people (name COLLATE NOCASE)");
  Exec(Database, "BEGIN");
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Database, "INSERT INTO people VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &Insert,
                     nullptr);
  for (int I = 0; I < Rows; ++I) {
    const TPerson Row = PersonRow(I);
    sqlite3_bind_int(Insert, 1, Row.ID);
    // A missing name must be bound as null explicitly: sqlite3_reset keeps the bindings, so
    // skipping the call would repeat the previous row's name.
    if (Row.Name)
      sqlite3_bind_text(Insert, 2, Row.Name->c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(Insert, 2);
    sqlite3_bind_double(Insert, 3, Row.Amount);
    sqlite3_bind_double(Insert, 4, Row.Price);
    sqlite3_bind_int(Insert, 5, Row.Born);
    sqlite3_bind_double(Insert, 6, Row.Stamp);
    // Empty notes, like an empty logo below, are stored as NULL and count as 0 bytes when read
    // back.
    if (Row.Notes.empty())
      sqlite3_bind_null(Insert, 7);
    else
      sqlite3_bind_text(Insert, 7, Row.Notes.c_str(), -1, SQLITE_TRANSIENT);
    if (Row.Logo.empty())
      sqlite3_bind_null(Insert, 8);
    else
      sqlite3_bind_blob(Insert, 8, Row.Logo.data(), static_cast<int>(Row.Logo.size()),
                        SQLITE_TRANSIENT);
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  Exec(Database, "COMMIT");
  return Database;
}

double SQLiteReadAll(sqlite3* Database) {
  sqlite3_stmt* Select = nullptr;
  sqlite3_prepare_v2(Database, "SELECT * FROM people ORDER BY id", -1, &Select, nullptr);
  double Sum = 0;
  while (sqlite3_step(Select) == SQLITE_ROW) {
    // The pointer belongs to SQLite and lasts only until the next step, so the first character is
    // used at once. A NULL name gives a null pointer and adds 0.
    const unsigned char* Name = sqlite3_column_text(Select, 1);
    Sum += sqlite3_column_int(Select, 0) + sqlite3_column_double(Select, 2) +
           sqlite3_column_double(Select, 3) + sqlite3_column_int(Select, 4) +
           sqlite3_column_double(Select, 5) + (Name != nullptr ? Name[0] : 0);
    // Asking for the text first makes SQLite produce the value, so the byte count that follows is
    // that of its UTF-8 form.
    sqlite3_column_text(Select, 6);
    Sum += sqlite3_column_bytes(Select, 6);
    sqlite3_column_blob(Select, 7);
    Sum += sqlite3_column_bytes(Select, 7);
  }
  sqlite3_finalize(Select);
  return Sum;
}

// Prepares once and rebinds for each key. As id is the INTEGER PRIMARY KEY, it is the rowid itself
// and is found without a separate index.
std::int64_t SQLiteSelectEach(sqlite3* Database, int Rows) {
  sqlite3_stmt* Select = nullptr;
  sqlite3_prepare_v2(Database, "SELECT * FROM people WHERE id = ?", -1, &Select, nullptr);
  std::int64_t Found = 0;
  for (int Key = 1; Key <= Rows; ++Key) {
    sqlite3_bind_int(Select, 1, Key);
    // The comparison adds 1 for a matching row, so the result equals Rows when keys 1 to Rows all
    // exist.
    if (sqlite3_step(Select) == SQLITE_ROW) Found += sqlite3_column_int(Select, 0) == Key;
    // A stepped statement must be reset before the next key can be bound.
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
  return Found;
}

}  // namespace vorlex::datasetbench
