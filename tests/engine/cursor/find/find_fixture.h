// Table "People" for the find, locate and range tests: a name, a city and
// an age, with four secondary indexes: "ByNameCity" (unique over name and
// city), "ByAge" (non-unique), "ByCityDown" (non-unique, descending) and
// "ByNameNoCase" (non-unique, case-insensitive), and "ByAgeNoCounts" (as
// "ByAge" without key counts in its branches). A test-only writer stores
// records with a key in every index the way posting will, each write under
// the table write lock and announced through the header stamps. The same
// rows can go into an SQLite table "people" (id = the record ID) whose
// answers the tests compare with the cursor's.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

// Field numbers (positions) of "People".
enum PeopleField : std::uint16_t { pName = 1, pCity, pAge };
// Index slots of "People".
enum PeopleIndex : std::uint8_t {
  iByNameCity = 1,
  iByAge,
  iByCityDown,
  iByNameNoCase,
  iByAgeNoCounts,
};

inline constexpr std::uint16_t NameSize = 20;
inline constexpr std::uint16_t CitySize = 12;

struct TPerson {
  std::string Name;
  std::string City;
  std::int32_t Age = 0;
};

struct TPeopleDefinitions {
  TPeopleDefinitions() {
    const TTestColumn Columns[] = {{"Name", VORLEX_TYPE_ZSTRING, 0, NameSize},
                                   {"City", VORLEX_TYPE_ZSTRING, 0, CitySize},
                                   {"Age", VORLEX_TYPE_INT32, 0, 0}};
    Fields = MakeColumnFields(Columns);
    for (const TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[iByNameCity] = Index("ByNameCity", {pName, pCity}, {.Unique = true});
    Indexes[iByAge] = Index("ByAge", {pAge}, {});
    Indexes[iByCityDown] = Index("ByCityDown", {pCity}, {.Descending = true});
    Indexes[iByNameNoCase] = Index("ByNameNoCase", {pName}, {.CaseInsensitive = true});
    Indexes[iByAgeNoCounts] = Index("ByAgeNoCounts", {pAge}, {.NoKeyStatistics = true});
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
  }
  struct TIndexKind {
    bool Unique = false;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool NoKeyStatistics = false;
  };
  TIndexDefinition Index(const std::string& Name, std::initializer_list<std::uint16_t> Numbers,
                         TIndexKind Kind) const {
    TIndexDefinition D;
    D.Name = Name;
    D.Unique = Kind.Unique ? 1 : 0;
    D.CaseInsensitive = Kind.CaseInsensitive ? 1 : 0;
    D.Descending = Kind.Descending ? 1 : 0;
    D.NoKeyStatistics = Kind.NoKeyStatistics ? 1 : 0;
    int Size = 0;
    std::size_t i = 0;
    for (std::uint16_t Number : Numbers) {
      D.FieldNumbers[i] = static_cast<std::int16_t>(Number);
      D.DescendingFields[i] = Kind.Descending ? 1 : 0;
      Size += 1 + GetIndexedSize(&Fields[Number - 1u]);
      ++i;
    }
    D.FieldCount = static_cast<std::uint8_t>(i);
    D.KeySize = static_cast<std::uint16_t>(Size + (Kind.Unique ? 0 : 4));
    return D;
  }
  std::vector<TFieldDefinition> Fields;
  std::vector<const TFieldDefinition*> Pointers;
  std::array<TIndexDefinition, 32> Indexes{};
};

// The seeded rows: ASCII names and cities, (name, city) unique, a few
// names differing only in case.
inline std::vector<TPerson> SeededPeople(int Count, unsigned Seed) {
  static const char* const Firsts[] = {"al", "bo", "ca", "da", "el", "fa", "gi", "ha",
                                       "io", "ju", "ka", "lu", "mo", "ne", "ol", "pi"};
  static const char* const Cities[] = {"Athens", "Berlin", "Cairo", "Dublin", "Lima",
                                       "Oslo",   "Paris",  "Quito", "Rome",   "Tokyo"};
  std::uint32_t State = Seed;
  auto Next = [&] {
    State = State * 1103515245u + 12345u;
    return (State >> 8) & 0xffffff;
  };
  std::vector<TPerson> People;
  std::set<std::pair<std::string, std::string>> Used;
  while (static_cast<int>(People.size()) < Count) {
    TPerson P;
    P.Name = std::string(Firsts[Next() % 16]) + Firsts[Next() % 16];
    if (Next() % 4 == 0) P.Name[0] = static_cast<char>(P.Name[0] - 'a' + 'A');
    if (Next() % 3 == 0) P.Name += Firsts[Next() % 16];
    P.City = Cities[Next() % 10];
    P.Age = static_cast<std::int32_t>(18 + Next() % 60);
    if (!Used.insert({P.Name, P.City}).second) continue;
    People.push_back(P);
  }
  return People;
}

// A small table whose answers can be read off by hand: IDs 1 ... 7 in
// this order.
inline std::vector<TPerson> SmallPeople() {
  return {{"bob", "Paris", 30},   {"amy", "Rome", 41},  {"bob", "Lima", 30}, {"carl", "Oslo", 25},
          {"bobby", "Cairo", 30}, {"dora", "Rome", 52}, {"Bob", "Oslo", 19}};
}

class PeopleTest : public CursorTest {
 protected:
  void MakePeople() {
    const TPeopleDefinitions Definitions;
    TDataTable* Table = Database->CreateDataTable(
        "People", {.Description = "People", .IndexPageSize = 1024},
        static_cast<std::uint16_t>(Definitions.Pointers.size()), Definitions.Pointers.data(),
        iByAgeNoCounts, Definitions.Indexes.data());
    Database->CloseDataTable(Table);
  }

  TDataCursor& OpenPeople(std::uint8_t Index = PrimaryIndexSlot) {
    TDataCursor& Cursor = NewCursor("People");
    Cursor.OpenCursor();
    Cursor.SetIndexPos(Index);
    return Cursor;
  }

  // A record buffer of Cursor holding P.
  static std::vector<std::uint8_t> Record(TDataCursor& Cursor, const TPerson& P) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    PutText(Cursor, pName, Buffer.data(), P.Name);
    PutText(Cursor, pCity, Buffer.data(), P.City);
    Cursor.PutPhysicalField(pAge, Buffer.data(), &P.Age, false);
    return Buffer;
  }

  static void PutText(TDataCursor& Cursor, std::uint16_t Field, std::uint8_t* Buffer,
                      const std::string& Text) {
    std::vector<char> Value(256, 0);
    std::memcpy(Value.data(), Text.data(), Text.size());
    Cursor.PutPhysicalField(Field, Buffer, Value.data(), false);
  }

  // Stores P in the next free slot with a key in every index; answers its
  // record ID.
  static std::int32_t Insert(TDataCursor& Writer, const TPerson& P) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    Writer.Records().GetNextFreeRecord(Record);
    const std::int32_t Number = Record->Number;
    Writer.Records().ClearRecord(Record->Bytes());
    const std::vector<std::uint8_t> Values = PeopleTest::Record(Writer, P);
    std::memcpy(Record->Bytes(), Values.data(), Writer.GetRecordSize());
    Record->SetStatus(RecordStatusLive);
    const std::int32_t ID = Writer.Records().GetNextRecordID();
    Record->SetID(ID);
    Record->SetOriginalNumber(Number);
    std::vector<std::uint8_t> Image(Record->Bytes(), Record->Bytes() + Writer.GetRecordSize());
    Writer.Records().PutRecord(Record);
    const std::uint8_t Own = Writer.GetIndexPos();
    for (std::uint8_t Slot = PrimaryIndexSlot; Slot <= iByAgeNoCounts; ++Slot) {
      std::vector<char> Key(MaxKeyBufferSize);
      Writer.InternalSetIndexPos(Slot);
      Writer.GetKeyValues(Image.data(), Key.data());
      Writer.AddIndexKey(Key.data(), Number);
    }
    Writer.InternalSetIndexPos(Own);
    Table.IncRecordCount();
    Table.UpdateHeaderStamps(true, true, false);
    Table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Table.WriteUnlockTable();
    return ID;
  }

  // Makes "People" with Rows, each also in Lite when given; the rows' IDs
  // are 1, 2, ... in order.
  void FillPeople(const std::vector<TPerson>& Rows, sqlite3* Lite = nullptr) {
    MakePeople();
    TDataCursor& Writer = OpenPeople();
    for (const TPerson& P : Rows) Insert(Writer, P);
    if (Lite != nullptr) {
      Exec(Lite, "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, city TEXT, age INT)");
      Exec(Lite, "BEGIN");
      sqlite3_stmt* Insert = nullptr;
      sqlite3_prepare_v2(Lite, "INSERT INTO people VALUES(?, ?, ?, ?)", -1, &Insert, nullptr);
      int ID = 0;
      for (const TPerson& P : Rows) {
        sqlite3_bind_int(Insert, 1, ++ID);
        sqlite3_bind_text(Insert, 2, P.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(Insert, 3, P.City.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(Insert, 4, P.Age);
        sqlite3_step(Insert);
        sqlite3_reset(Insert);
      }
      sqlite3_finalize(Insert);
      Exec(Lite, "COMMIT");
    }
  }

  static void Exec(sqlite3* Lite, const char* Sql) {
    ASSERT_EQ(sqlite3_exec(Lite, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << Sql;
  }

  // The integers of the first column of Sql's rows, the texts bound in order.
  static std::vector<std::int32_t> Ints(sqlite3* Lite, const std::string& Sql,
                                        const std::vector<std::string>& Texts = {}) {
    sqlite3_stmt* Statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(Lite, Sql.c_str(), -1, &Statement, nullptr), SQLITE_OK) << Sql;
    for (std::size_t i = 0; i < Texts.size(); ++i)
      sqlite3_bind_text(Statement, static_cast<int>(i + 1), Texts[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::int32_t> Values;
    while (sqlite3_step(Statement) == SQLITE_ROW)
      Values.push_back(sqlite3_column_int(Statement, 0));
    sqlite3_finalize(Statement);
    return Values;
  }

  static std::int32_t CurrentID(TDataCursor& Cursor) {
    return TCursorRecords::GetRecordID(Cursor.GetCurrentRecordBuffer());
  }

  // The record IDs from the cursor's position to the end of its set.
  static std::vector<std::int32_t> Walk(TDataCursor& Cursor) {
    std::vector<std::int32_t> IDs;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      IDs.push_back(TCursorRecords::GetRecordID(Buffer.data()));
    return IDs;
  }
};

// An in-memory SQLite database, closed at the end of its scope.
struct TLite {
  TLite() { sqlite3_open(":memory:", &Db); }
  ~TLite() { sqlite3_close(Db); }
  TLite(const TLite&) = delete;
  TLite& operator=(const TLite&) = delete;
  sqlite3* Db = nullptr;
};

}  // namespace vorlex::testing
