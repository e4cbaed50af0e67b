// What rewriting a table costs, record by record: an optimise (in the
// primary index's order, old files deleted), a copy into a new table with
// its indexes, and an alter that must rebuild the table (a field widened),
// each beside SQLite over the same rows with the same durability (the
// engine hands its writes to the operating system without forcing them;
// SQLite runs with synchronous=OFF): VACUUM for the optimise, CREATE TABLE
// ... AS SELECT for the copy and the rebuild; and an alter that adds one
// field (dropping it again every other time) beside SQLite's ALTER TABLE ADD
// COLUMN (DROP COLUMN); and an upgrade of a table in the last older file
// format (its records, BLOB file and three indexes written anew) beside
// SQLite's nearest work, since it has no format to upgrade: the table
// rewritten whole into a new one that takes its place (CREATE TABLE ... AS
// SELECT, DROP TABLE, ALTER TABLE ... RENAME TO) and its two secondary
// indexes made again.
//
// The measured time is the engine's; the counters give both rates in rows
// per second and "vs_sqlite", the engine's rate divided by SQLite's (above 1
// means faster). VORLEX_BENCH_SMALL=1 runs only the small size (for CI).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/cursor/sidebyside/row_filling.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/upgrade/table_upgrade.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/test_table.h"

namespace vorlex {
namespace {

// The test table's fields that the rows fill (Memo and Photo stay NULL).
constexpr std::uint16_t IDField = 1;
constexpr std::uint16_t NameField = 3;

class TRewriteSides {
 public:
  explicit TRewriteSides(int Rows) : FRows(Rows) {
    std::mt19937 Random(23);
    std::vector<std::string> Names;
    for (int I = 0; I < Rows; ++I) {
      std::string Name(20, ' ');
      for (char& C : Name) C = static_cast<char>('a' + Random() % 26);
      Names.push_back(Name);
    }
    {
      testing::TTestTable Creator(FEngine.Path() + "t", {.Exclusive = true});
      Creator.CreateTable();
    }
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FSession->SetPrivateDirectory(FEngine.Path());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    // The rows go in through a cursor, so that every index holds them (an
    // optimise refuses a table whose index misses records).
    {
      TDataCursor Writer(FDatabase.get(), false);
      Writer.SetTableName("t");
      Writer.Flags().Exclusive = true;
      Writer.OpenCursor();
      sidebyside::AppendRows(Writer, Rows, [&](std::uint8_t* Buffer, std::int64_t I) {
        const auto ID = static_cast<std::int32_t>(I);
        Writer.PutField(IDField, Buffer, &ID, false, false);
        Writer.PutField(NameField, Buffer, Names[static_cast<std::size_t>(I)].c_str(), false,
                        false);
      });
      Writer.CloseCursor(false);
    }

    sqlite3_open((FEngine.Path() + "peer.db").c_str(), &FDb);
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE t(ID INTEGER, Memo BLOB, Name TEXT, Photo BLOB)");
    sidebyside::InsertRows(FDb, "INSERT INTO t VALUES(?, NULL, ?, NULL)", Rows,
                           [&](sqlite3_stmt* Insert, std::int64_t I) {
                             sqlite3_bind_int(Insert, 1, static_cast<int>(I));
                             sqlite3_bind_text(Insert, 2,
                                               Names[static_cast<std::size_t>(I)].c_str(), -1,
                                               SQLITE_TRANSIENT);
                           });
  }
  ~TRewriteSides() {
    sqlite3_close(FDb);
    // The cursor goes before its database, which would otherwise free it too.
    FClosed.reset();
    FDatabase.reset();
    FSession.reset();
  }
  TRewriteSides(const TRewriteSides&) = delete;
  TRewriteSides& operator=(const TRewriteSides&) = delete;

  double Optimize() {
    return Time([&] { TTableCopy(Closed()).OptimizeTable({.OldFiles = TReplacedFiles::Delete}); });
  }
  double Copy() {
    TDataCursor Cursor(FDatabase.get(), false);
    Cursor.SetTableName("t");
    Cursor.OpenCursor();
    const double Seconds = Time([&] { TTableCopy(Cursor).CopyTable({.DestTableName = "c"}); });
    Cursor.CloseCursor(false);
    return Seconds;
  }
  // Widens Name, or narrows it back: a table rebuild either way.
  double Rebuild() {
    return Alter([](std::vector<TFieldDefinition>& Fields) {
      for (TFieldDefinition& Field : Fields)
        if (Field.Name == "Name") Field.Size = Field.Size == 20 ? 24 : 20;
    });
  }
  // Adds the integer field Extra, or drops it again: the engine rebuilds the
  // table either way, SQLite changes its schema (ADD COLUMN) or rewrites
  // the table (DROP COLUMN).
  double AddField() {
    return Alter([](std::vector<TFieldDefinition>& Fields) {
      if (Fields.back().Name == "Extra") {
        Fields.pop_back();
        return;
      }
      TFieldDefinition Extra;
      Extra.FieldNo = static_cast<std::uint16_t>(Fields.size() + 1);
      Extra.Name = "Extra";
      Extra.DataType = VORLEX_TYPE_INT32;
      Fields.push_back(Extra);
    });
  }
  // A table of the last older format written anew each time (not timed),
  // then upgraded in place.
  double Upgrade() {
    if (FOldTable.Records.empty()) MakeOldRows();
    testing::WriteOldTable(FEngine.Path() + "old", FOldTable);
    TDataCursor Cursor(FDatabase.get(), false);
    Cursor.SetTableName("old");
    Cursor.Flags().Exclusive = true;
    return Time([&] { TTableUpgrade(Cursor).UpgradeTable({}); });
  }

 private:
  double Alter(const std::function<void(std::vector<TFieldDefinition>&)>& Change) {
    TDataCursor Reader(FDatabase.get(), false);
    Reader.SetTableName("t");
    Reader.OpenCursor();
    std::vector<TFieldDefinition> Fields;
    for (std::uint16_t Pos = 1; Pos <= Reader.Records().GetPhysicalFieldCount(); ++Pos)
      Fields.push_back(*Reader.GetPhysicalFieldDefinitionByPos(Pos));
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    const std::uint8_t IndexCount = Reader.GetIndexCount();
    for (std::uint8_t Slot = 0; Slot <= IndexCount; ++Slot)
      Indexes[Slot] = *Reader.Records().GetIndexDefinition(Slot);
    Indexes[FullTextIndexSlot] = *Reader.Records().GetIndexDefinition(FullTextIndexSlot);
    TAlterTableRequest Request;
    Request.Table.Description = Reader.Records().GetDescription();
    Request.Table.IndexPageSize = Reader.Records().GetIndexPageSize();
    Request.Table.BlobBlockSize = Reader.Records().GetBlobBlockSize();
    Request.Table.LastAutoIncID = KeepLastAutoIncID;
    Request.OldFiles = TReplacedFiles::Delete;
    Reader.CloseCursor(false);
    Change(Fields);
    std::vector<TFieldDefinition*> FieldPointers;
    for (TFieldDefinition& Field : Fields) FieldPointers.push_back(&Field);
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    for (std::size_t Slot = 0; Slot < Slots.size(); ++Slot) Slots[Slot] = &Indexes[Slot];
    return Time([&] {
      TTableAlter(Closed()).AlterTable(Request, static_cast<std::uint16_t>(FieldPointers.size()),
                                       FieldPointers.data(), IndexCount, Slots);
    });
  }

 public:
  double SQLiteVacuum() {
    return Time([&] { Exec("VACUUM"); });
  }
  double SQLiteCopy() {
    const double Seconds = Time([&] { Exec("CREATE TABLE c AS SELECT * FROM t"); });
    Exec("DROP TABLE c");
    return Seconds;
  }
  double SQLiteRewrite() {
    if (FOldTable.Records.empty()) MakeOldRows();
    return Time([&] {
      Exec("CREATE TABLE fresh AS SELECT * FROM old");
      Exec("DROP TABLE old");
      Exec("ALTER TABLE fresh RENAME TO old");
      Exec("CREATE INDEX ByName ON old(Name)");
      Exec("CREATE UNIQUE INDEX BySerial ON old(Serial)");
    });
  }
  double SQLiteAddColumn() {
    FPeerExtra = !FPeerExtra;
    return Time([&] {
      Exec(FPeerExtra ? "ALTER TABLE t ADD COLUMN Extra INTEGER"
                      : "ALTER TABLE t DROP COLUMN Extra");
    });
  }

 private:
  // The upgrade's rows, on both sides: a name, a count, an autoincrement
  // serial, an amount and a price; no memo.
  void MakeOldRows() {
    FOldTable = {.Version = 5, .AutoPrimary = true};
    std::mt19937 Random(29);
    Exec(
        "CREATE TABLE old(Name TEXT, Count INTEGER, Serial INTEGER, Amount NUMERIC, "
        "Notes BLOB, RecordID INTEGER, Born TEXT, Price REAL)");
    for (int I = 0; I < FRows; ++I) {
      std::string Name(10, ' ');
      for (char& C : Name) C = static_cast<char>('a' + Random() % 26);
      FOldTable.Records.push_back({.ID = I + 1,
                                   .Name = Name,
                                   .Count = I,
                                   .Serial = I + 1,
                                   .Amount = TCurrency{I} * 125,
                                   .Price = I * 0.5});
    }
    sidebyside::InsertRows(
        FDb, "INSERT INTO old VALUES(?, ?, ?, ?, NULL, 0, NULL, ?)", FRows,
        [&](sqlite3_stmt* Insert, std::int64_t I) {
          const testing::TOldRecord& Row = FOldTable.Records[static_cast<std::size_t>(I)];
          sqlite3_bind_text(Insert, 1, Row.Name.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int(Insert, 2, Row.Count);
          sqlite3_bind_int(Insert, 3, Row.Serial);
          sqlite3_bind_double(Insert, 4, static_cast<double>(*Row.Amount) / 10000.0);
          sqlite3_bind_double(Insert, 5, Row.Price);
        });
    Exec("CREATE INDEX ByName ON old(Name)");
    Exec("CREATE UNIQUE INDEX BySerial ON old(Serial)");
  }
  TDataCursor& Closed() {
    FClosed = std::make_unique<TDataCursor>(FDatabase.get(), false);
    FClosed->SetTableName("t");
    FClosed->Flags().Exclusive = true;
    return *FClosed;
  }
  static double Time(const std::function<void()>& Body) {
    const auto Start = std::chrono::steady_clock::now();
    Body();
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    return Elapsed.count();
  }
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }

  int FRows;
  testing::TOldTable FOldTable;
  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::unique_ptr<TDataCursor> FClosed;
  sqlite3* FDb = nullptr;
  bool FPeerExtra = false;
};

void Report(benchmark::State& State, int Rows, double Engine, double SQLite) {
  const double Done = static_cast<double>(Rows) * static_cast<double>(State.iterations());
  State.counters["vorlex_rows_per_s"] = Done / Engine;
  State.counters["sqlite_rows_per_s"] = Done / SQLite;
  State.counters["vs_sqlite"] = SQLite / Engine;
}

// One benchmark per operation: the engine's step timed, SQLite's beside it.
template <double (TRewriteSides::*EngineStep)(), double (TRewriteSides::*PeerStep)()>
void Rewrite(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TRewriteSides Sides(Rows);
  double Engine = 0, SQLite = 0;
  for (auto _ : State) {
    const double Seconds = (Sides.*EngineStep)();
    State.SetIterationTime(Seconds);
    Engine += Seconds;
    SQLite += (Sides.*PeerStep)();
  }
  Report(State, Rows, Engine, SQLite);
}

void Sizes(benchmark::internal::Benchmark* B) {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  B->Arg(1000);
  if (Small == nullptr || std::string(Small) != "1") B->Arg(10000)->Arg(100000);
}

BENCHMARK(Rewrite<&TRewriteSides::Optimize, &TRewriteSides::SQLiteVacuum>)
    ->Name("OptimizeBesideVacuum")
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrite<&TRewriteSides::Copy, &TRewriteSides::SQLiteCopy>)
    ->Name("CopyBesideCreateAsSelect")
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrite<&TRewriteSides::Rebuild, &TRewriteSides::SQLiteCopy>)
    ->Name("RebuildBesideCreateAsSelect")
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrite<&TRewriteSides::Upgrade, &TRewriteSides::SQLiteRewrite>)
    ->Name("UpgradeBesideTableRewrite")
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrite<&TRewriteSides::AddField, &TRewriteSides::SQLiteAddColumn>)
    ->Name("AddFieldBesideAddColumn")
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
