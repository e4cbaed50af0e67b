// What adding an index costs: AddSecondaryIndex over a 20-character name
// (non-unique) on a table of N rows, beside SQLite's CREATE INDEX over the
// same rows with the same durability (the engine hands its writes to the
// operating system without forcing them; SQLite runs with synchronous=OFF).
//
// The measured time is the engine's; the counters give both rates in rows
// per second and "vs_sqlite", the engine's rate divided by SQLite's (above 1
// means faster). Each iteration drops the index again outside the timing.
// VORLEX_BENCH_SMALL=1 runs only the small size (for CI).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/test_table.h"

namespace vorlex {
namespace {

constexpr std::int16_t NameField = 3;  // of the test table: ID, Memo, Name, Photo

// The name of row I: 20 characters from a seeded generator, repeating now
// and then, so that the index sorts real text with some duplicates.
std::vector<std::string> Names(int Rows) {
  std::mt19937 Random(17);
  std::vector<std::string> Out;
  for (int I = 0; I < Rows; ++I) {
    std::string Name(20, ' ');
    for (char& C : Name) C = static_cast<char>('a' + Random() % 26);
    if (I % 10 == 9) Name = Out[Random() % Out.size()];
    Out.push_back(Name);
  }
  return Out;
}

class TBuildSides {
 public:
  explicit TBuildSides(int Rows) {
    const std::vector<std::string> Text = Names(Rows);
    {
      testing::TTestTable Writer(FEngine.Path() + "t", {.Exclusive = true});
      Writer.CreateTable();
      Writer.OpenTable();
      for (int I = 0; I < Rows; ++I) {
        testing::TTestRow Row;
        Row.ID = I;
        Row.Name = Text[static_cast<std::size_t>(I)];
        Writer.InsertRecord(Row);
      }
      Writer.CloseTable();
      // The first open fills the automatic primary index from the records.
      std::remove((FEngine.Path() + "t" + DataEngine().FileSettings().TableIndexExtension).c_str());
    }
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    FCursor = std::make_unique<TDataCursor>(FDatabase.get(), false);
    FCursor->SetTableName("t");
    FCursor->Flags().Exclusive = true;
    FCursor->OpenCursor();

    sqlite3_open((FEngine.Path() + "peer.db").c_str(), &FDb);
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE t(ID INTEGER, Name TEXT)");
    Exec("BEGIN");
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?)", -1, &Insert, nullptr);
    for (int I = 0; I < Rows; ++I) {
      sqlite3_bind_int(Insert, 1, I);
      sqlite3_bind_text(Insert, 2, Text[static_cast<std::size_t>(I)].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    Exec("COMMIT");
  }
  ~TBuildSides() {
    sqlite3_close(FDb);
    FCursor.reset();
    FDatabase.reset();
    FSession.reset();
  }
  TBuildSides(const TBuildSides&) = delete;
  TBuildSides& operator=(const TBuildSides&) = delete;

  double EngineSeconds() {
    TIndexDefinition Index;
    Index.Name = "ByName";
    Index.FieldNumbers[0] = NameField;
    const auto Start = std::chrono::steady_clock::now();
    TIndexManagement(*FCursor).AddSecondaryIndex(Index, {});
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    TIndexManagement(*FCursor).DeleteIndex("ByName");
    return Elapsed.count();
  }

  double SQLiteSeconds() {
    const auto Start = std::chrono::steady_clock::now();
    Exec("CREATE INDEX ByName ON t(Name)");
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    Exec("DROP INDEX ByName");
    return Elapsed.count();
  }

 private:
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }

  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::unique_ptr<TDataCursor> FCursor;
  sqlite3* FDb = nullptr;
};

void AddSecondaryIndex(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TBuildSides Sides(Rows);
  double Engine = 0, SQLite = 0;
  for (auto _ : State) {
    const double Seconds = Sides.EngineSeconds();
    State.SetIterationTime(Seconds);
    Engine += Seconds;
    SQLite += Sides.SQLiteSeconds();
  }
  const double Built = static_cast<double>(Rows) * static_cast<double>(State.iterations());
  State.counters["vorlex_rows_per_s"] = Built / Engine;
  State.counters["sqlite_rows_per_s"] = Built / SQLite;
  State.counters["vs_sqlite"] = SQLite / Engine;
}

void Sizes(benchmark::internal::Benchmark* B) {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  B->Arg(1000);
  if (Small == nullptr || std::string(Small) != "1") B->Arg(10000)->Arg(100000);
}

BENCHMARK(AddSecondaryIndex)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
