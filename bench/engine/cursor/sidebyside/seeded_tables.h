// The seeded rows both sides of the comparison hold: an autoincrement id, a
// 40-character name with a case-insensitive index, an indexed integer (a
// permutation of 0 ... rows - 1, so that a range of k values holds k rows),
// a float and a timestamp. The engine's table is filled by the test-only
// writer (a record and its keys stored the way posting will); SQLite's in
// one transaction. Both hand their writes to the operating system without
// forcing them: the engine by default, SQLite with synchronous=OFF.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::sidebyside {

inline constexpr std::uint16_t NameSize = 40;
// Field numbers of the engine's table.
enum TField : std::uint16_t { fID = 1, fName, fNum, fAmount, fStamp };
// Its index slots: the primary index is over ID.
enum TIndex : std::uint8_t { ByName = 1, ByNum };
inline constexpr std::array<std::uint8_t, 3> KeyedIndexes = {PrimaryIndexSlot, ByName, ByNum};

// Row I (from 0) of a table of Rows rows.
struct TSeededRow {
  std::int32_t ID;
  std::string Name;
  std::int32_t Num;
  double Amount;
  double Stamp;
};

inline TSeededRow SeededRow(std::int64_t I, std::int64_t Rows) {
  TSeededRow R;
  R.ID = static_cast<std::int32_t>(I + 1);
  std::uint32_t State = static_cast<std::uint32_t>(I) * 2654435761u + 17u;
  R.Name.resize(NameSize);
  for (char& C : R.Name) {
    State = State * 1103515245u + 12345u;
    const char Letter = static_cast<char>('a' + (State >> 16) % 26);
    C = (State >> 8) % 5 == 0 ? static_cast<char>(Letter - 'a' + 'A') : Letter;
  }
  R.Num = static_cast<std::int32_t>((I * 7919) % Rows);
  R.Amount = static_cast<double>(I) * 1.25;
  R.Stamp = 46000.0 + static_cast<double>(I) / 1440.0;
  return R;
}

// A deterministic sequence of numbers for the operations' arguments.
class TDraws {
 public:
  std::uint32_t Next() {
    State = State * 1103515245u + 12345u;
    return State >> 4;
  }

 private:
  std::uint32_t State = 20261213u;
};

// One column of an engine table: its name, type, subtype and declared size.
struct TColumn {
  const char* Name;
  std::uint8_t Type, SubType;
  std::uint16_t Size;
};

// The field definitions of Columns, numbered from 1 and laid out one after
// the other behind the record header.
template <std::size_t N>
std::vector<TFieldDefinition> MakeFields(const TColumn (&Columns)[N]) {
  std::vector<TFieldDefinition> Fields;
  int Offset = RecordHeaderSize;
  for (const TColumn& C : Columns) {
    const auto Physical = static_cast<std::uint16_t>(PhysicalFieldSize(C.Type, C.SubType, C.Size));
    Fields.push_back(testing::MakeField(static_cast<std::uint16_t>(Fields.size() + 1), C.Name,
                                        C.Type, C.SubType, C.Size, Physical,
                                        static_cast<std::uint16_t>(Offset)));
    Offset += 1 + Physical;
  }
  return Fields;
}

enum class TKeyKind { Unique, Duplicates };
enum class TKeyCase { Sensitive, Insensitive };

// An index over the single field Field (numbered from 1) of Fields.
inline TIndexDefinition KeyIndex(const std::vector<TFieldDefinition>& Fields, const char* Name,
                                 std::uint16_t Field, TKeyKind Kind, TKeyCase Case) {
  TIndexDefinition D;
  D.Name = Name;
  D.Unique = Kind == TKeyKind::Unique ? 1 : 0;
  D.CaseInsensitive = Case == TKeyCase::Insensitive ? 1 : 0;
  D.FieldCount = 1;
  D.FieldNumbers[0] = static_cast<std::int16_t>(Field);
  // A non-unique key carries the record ID behind the field's bytes.
  D.KeySize = static_cast<std::uint16_t>(1 + GetIndexedSize(&Fields[Field - 1u]) +
                                         (Kind == TKeyKind::Unique ? 0 : 4));
  return D;
}

// The engine's side: one table per size in one database.
class TEngineSide {
 public:
  TEngineSide() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "SideBySide", FEngine.Path());
  }
  ~TEngineSide() {
    CloseCursors();
    FDatabase.reset();
    FSession.reset();
  }
  TEngineSide(const TEngineSide&) = delete;
  TEngineSide& operator=(const TEngineSide&) = delete;

  std::string Path() const { return FEngine.Path(); }

  // A cursor on the table of Rows rows (made and filled on first use) on
  // Index, owned here.
  TDataCursor& Open(std::int64_t Rows, std::uint8_t Index) {
    return OpenNamed(TableOf(Rows), Index);
  }

  // A cursor on a new, empty table of the same layout, owned here.
  TDataCursor& OpenEmpty() {
    const std::string Name = "e" + std::to_string(++FEmptyTables);
    Make(Name, 0);
    return OpenNamed(Name, PrimaryIndexSlot);
  }

  TDataDirectory& Database() { return *FDatabase; }

  // Creates the table Name with Fields and Indexes (one per index slot, the
  // full-text slot filled here), SecondaryCount of them secondary, in 4 KiB
  // index pages.
  void CreateTable(const std::string& Name, const std::vector<TFieldDefinition>& Fields,
                   std::vector<TIndexDefinition> Indexes, std::uint8_t SecondaryCount) {
    const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    FDatabase->CloseDataTable(
        FDatabase->CreateDataTable(Name, {.Description = "Side by side", .IndexPageSize = 4096},
                                   static_cast<std::uint16_t>(Pointers.size()), Pointers.data(),
                                   SecondaryCount, Indexes.data()));
  }
  TDataEngine& Engine() { return FEngine.Engine(); }

  // A cursor on the table Name on Index, owned here.
  TDataCursor& OpenTable(const std::string& Name, std::uint8_t Index) {
    return OpenNamed(Name, Index);
  }
  // The cursor kept under Key by Keep, or null when there is none (never
  // kept, or closed since).
  TDataCursor* Kept(const std::string& Key) const {
    const auto Found = FKept.find(Key);
    return Found == FKept.end() ? nullptr : Found->second;
  }
  // Keeps Cursor (one owned here) under Key, so that a later row can find it
  // open with its caches warm.
  void Keep(const std::string& Key, TDataCursor& Cursor) { FKept[Key] = &Cursor; }
  // Closes one cursor owned here.
  void Close(TDataCursor& Cursor) {
    std::erase_if(FKept, [&](const auto& Entry) { return Entry.second == &Cursor; });
    std::erase_if(FCursors, [&](const auto& Owned) { return Owned.get() == &Cursor; });
  }

  // The only cursor on the table of Rows rows, opened exclusively (for
  // operations that change the table's structure): every cursor held here
  // is closed first. The row that uses it closes it again (CloseCursors),
  // so that the following rows can share the table.
  TDataCursor& OpenAlone(std::int64_t Rows, std::uint8_t Index) {
    CloseCursors();
    return OpenNamed(TableOf(Rows), Index, TOpenUse::Exclusive);
  }
  void CloseCursors() {
    FKept.clear();
    FCursors.clear();
  }

  // A record buffer of Cursor holding Row.
  static std::vector<std::uint8_t> Record(TDataCursor& Cursor, const TSeededRow& Row) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Fill(Cursor, Buffer.data(), Row);
    return Buffer;
  }

 private:
  // The name of the table of Rows rows, made and filled on first use.
  std::string TableOf(std::int64_t Rows) {
    // Built by append: GCC 12 warns wrongly on "t" + a string at -O3.
    const std::string Name = std::string(1, 't').append(std::to_string(Rows));
    if (!FMade[Rows]) {
      Make(Name, Rows);
      FMade[Rows] = true;
    }
    return Name;
  }

  enum class TOpenUse { Shared, Exclusive };
  TDataCursor& OpenNamed(const std::string& Name, std::uint8_t Index,
                         TOpenUse Use = TOpenUse::Shared) {
    FCursors.push_back(std::make_unique<TDataCursor>(FDatabase.get(), false));
    TDataCursor& Cursor = *FCursors.back();
    Cursor.SetTableName(Name);
    Cursor.Flags().Exclusive = Use == TOpenUse::Exclusive;
    Cursor.OpenCursor();
    Cursor.SetIndexPos(Index);
    return Cursor;
  }

  static void Fill(TDataCursor& Cursor, std::uint8_t* Buffer, const TSeededRow& Row) {
    Cursor.PutPhysicalField(fID, Buffer, &Row.ID, false);
    Cursor.PutPhysicalField(fName, Buffer, Row.Name.c_str(), false);
    Cursor.PutPhysicalField(fNum, Buffer, &Row.Num, false);
    Cursor.PutPhysicalField(fAmount, Buffer, &Row.Amount, false);
    Cursor.PutPhysicalField(fStamp, Buffer, &Row.Stamp, false);
  }

  void Make(const std::string& Name, std::int64_t Rows) {
    const TColumn Columns[] = {{"ID", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, 0},
                               {"Name", VORLEX_TYPE_ZSTRING, 0, NameSize},
                               {"Num", VORLEX_TYPE_INT32, 0, 0},
                               {"Amount", VORLEX_TYPE_FLOAT, 0, 0},
                               {"Stamp", VORLEX_TYPE_TIMESTAMP, 0, 0}};
    const std::vector<TFieldDefinition> Fields = MakeFields(Columns);
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = KeyIndex(Fields, "", fID, TKeyKind::Unique, TKeyCase::Sensitive);
    Indexes[ByName] =
        KeyIndex(Fields, "ByName", fName, TKeyKind::Duplicates, TKeyCase::Insensitive);
    Indexes[ByNum] = KeyIndex(Fields, "ByNum", fNum, TKeyKind::Duplicates, TKeyCase::Sensitive);
    CreateTable(Name, Fields, Indexes, 2);

    TDataCursor Writer(FDatabase.get(), false);
    Writer.SetTableName(Name);
    Writer.OpenCursor();
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    std::vector<char> Key(MaxKeyBufferSize);
    for (std::int64_t I = 0; I < Rows; ++I) {
      TRecord* Record = nullptr;
      Writer.Records().GetNextFreeRecord(Record);
      const std::int32_t Slot = Record->Number;
      Writer.Records().ClearRecord(Record->Bytes());
      Fill(Writer, Record->Bytes(), SeededRow(I, Rows));
      Record->SetStatus(RecordStatusLive);
      Record->SetID(Writer.Records().GetNextRecordID());
      Record->SetOriginalNumber(Slot);
      const std::vector<std::uint8_t> Image(Record->Bytes(),
                                            Record->Bytes() + Writer.GetRecordSize());
      Writer.Records().PutRecord(Record);
      for (std::uint8_t Index : KeyedIndexes) {
        Writer.InternalSetIndexPos(Index);
        Writer.GetKeyValues(Image.data(), Key.data());
        Writer.AddIndexKey(Key.data(), Slot);
      }
      Table.IncRecordCount();
    }
    Table.SetLastAutoIncID(static_cast<std::int32_t>(Rows));
    Table.UpdateHeaderStamps(true, true, false);
    Table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Table.WriteUnlockTable();
    Writer.CloseCursor(false);
  }

  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::map<std::int64_t, bool> FMade;
  int FEmptyTables = 0;
  std::vector<std::unique_ptr<TDataCursor>> FCursors;
  std::map<std::string, TDataCursor*> FKept;
};

// SQLite's side: one database file per size beside the engine's files.
class TLiteSide {
 public:
  explicit TLiteSide(std::string AWhere) : Where(std::move(AWhere)) {}
  ~TLiteSide() {
    for (auto& [Rows, Db] : FDbs) sqlite3_close(Db);
    for (auto& [Name, Db] : FNamed) sqlite3_close(Db);
  }
  TLiteSide(const TLiteSide&) = delete;
  TLiteSide& operator=(const TLiteSide&) = delete;

  // The database of Rows rows, made and filled on first use.
  sqlite3* Db(std::int64_t Rows) {
    sqlite3*& Db = FDbs[Rows];
    if (Db != nullptr) return Db;
    sqlite3_open((Where + "peer" + std::to_string(Rows) + ".db").c_str(), &Db);
    Exec(Db, "PRAGMA synchronous=OFF");
    Exec(Db,
         "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, num INTEGER, "
         "amount REAL, stamp REAL)");
    Exec(Db, "CREATE INDEX byname ON t(name COLLATE NOCASE)");
    Exec(Db, "CREATE INDEX bynum ON t(num)");
    Exec(Db, "BEGIN");
    sqlite3_stmt* Insert = Prepare(Db, "INSERT INTO t VALUES(?, ?, ?, ?, ?)");
    for (std::int64_t I = 0; I < Rows; ++I) {
      const TSeededRow R = SeededRow(I, Rows);
      sqlite3_bind_int(Insert, 1, R.ID);
      sqlite3_bind_text(Insert, 2, R.Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(Insert, 3, R.Num);
      sqlite3_bind_double(Insert, 4, R.Amount);
      sqlite3_bind_double(Insert, 5, R.Stamp);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    Exec(Db, "COMMIT");
    return Db;
  }

  // The database file Name beside the others (opened on first use, with
  // synchronous=OFF), owned here.
  sqlite3* Named(const std::string& Name) {
    sqlite3*& Db = FNamed[Name];
    if (Db == nullptr) {
      sqlite3_open((Where + Name + ".db").c_str(), &Db);
      Exec(Db, "PRAGMA synchronous=OFF");
    }
    return Db;
  }

  // A new, empty table of the same layout and indexes in the database of
  // Rows rows; answers its name.
  std::string MakeEmpty(std::int64_t Rows) {
    sqlite3* Into = Db(Rows);
    const std::string Name = "e" + std::to_string(++FEmptyTables);
    Exec(Into, ("CREATE TABLE " + Name +
                "(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, num INTEGER, amount REAL, "
                "stamp REAL)")
                   .c_str());
    Exec(Into, ("CREATE INDEX " + Name + "_byname ON " + Name + "(name COLLATE NOCASE)").c_str());
    Exec(Into, ("CREATE INDEX " + Name + "_bynum ON " + Name + "(num)").c_str());
    return Name;
  }

  static void Exec(sqlite3* Db, const char* Sql) {
    sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr);
  }
  static sqlite3_stmt* Prepare(sqlite3* Db, const char* Sql) {
    sqlite3_stmt* Statement = nullptr;
    sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr);
    return Statement;
  }
  // Reads every column of the statement's current row, as a caller would.
  static void ReadRow(sqlite3_stmt* Statement) {
    benchmark::DoNotOptimize(sqlite3_column_int(Statement, 0));
    benchmark::DoNotOptimize(sqlite3_column_text(Statement, 1));
    benchmark::DoNotOptimize(sqlite3_column_int(Statement, 2));
    benchmark::DoNotOptimize(sqlite3_column_double(Statement, 3));
    benchmark::DoNotOptimize(sqlite3_column_double(Statement, 4));
  }

 private:
  std::string Where;
  std::map<std::int64_t, sqlite3*> FDbs;
  std::map<std::string, sqlite3*> FNamed;
  int FEmptyTables = 0;
};

// The two sides every row of the benchmark uses, made by main.
extern std::unique_ptr<TEngineSide> EngineSide;
extern std::unique_ptr<TLiteSide> LiteSide;

}  // namespace vorlex::sidebyside
