// The query component beside SQLite's prepared statements, in one run:
//   Insert/*  a parameterised INSERT of one row (integer key, text,
//             integer) through a prepared query, set parameters and
//             ExecSQL; SQLite binds, steps and resets its statement.
//   Point/*   a parameterised point SELECT on the primary key, opened and
//             its fields read, then closed: the query with a canned result
//             (a result table made per opening) and with a live one (the
//             table's own cursor, filtered), as the application asks for;
//             SQLite binds, steps, reads the columns and resets.
// Both sides keep their files in a temporary directory; SQLite runs with
// PRAGMA synchronous=OFF, as the engine does not force its writes to disk
// either. Rates are rows per second. Rows of the point table:
// VORLEX_QUERY_BENCH_ROWS (default 5000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "tests/support/temp_dir.h"

namespace vorlex::querybench {
namespace {

const char* const CreateText =
    "CREATE TABLE t (id INTEGER, name VARCHAR(20), qty INTEGER, PRIMARY KEY (id))";

// Both databases, made once for the run, each with a point table "p".
class TDatabases {
 public:
  static TDatabases& Get() {
    static TDatabases Databases;
    return Databases;
  }
  int Rows = 5000;
  sqlite3* SQLite() const { return FSQLite; }

  static std::unique_ptr<TVORLEXQuery> Query(const std::string& Text) {
    auto Made = std::make_unique<TVORLEXQuery>(nullptr);
    Made->SetDatabaseName("Bench");
    Made->SetSQLText(Text);
    return Made;
  }

 private:
  TDatabases() {
    if (const char* Text = std::getenv("VORLEX_QUERY_BENCH_ROWS")) Rows = std::atoi(Text);
    StartEngineComponents();
    Session()->SetPrivateDir(FDirectory.Path());
    FDatabase = std::make_unique<TVORLEXDatabase>(nullptr);
    FDatabase->SetDatabaseName("Bench");
    FDatabase->SetDirectory(FDirectory.Path());
    FDatabase->Open();
    sqlite3_open((FDirectory.Path() + "/bench.sqlite").c_str(), &FSQLite);
    sqlite3_exec(FSQLite, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    for (const char* Table : {"p", "t"}) {
      std::string Text = CreateText;
      Text.replace(Text.find(" t "), 3, std::string(" ") + Table + " ");
      FDatabase->Execute(Text);
      sqlite3_exec(FSQLite, Text.c_str(), nullptr, nullptr, nullptr);
    }
    auto Insert = Query("INSERT INTO p VALUES (:id, :name, :qty)");
    Insert->Prepare();
    sqlite3_exec(FSQLite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* Lite = nullptr;
    sqlite3_prepare_v2(FSQLite, "INSERT INTO p VALUES (?, ?, ?)", -1, &Lite, nullptr);
    for (int I = 0; I < Rows; ++I) {
      const std::string Name = "name " + std::to_string(I);
      Insert->Params()[0]->SetAsInteger(I);
      Insert->Params()[1]->SetAsString(Name);
      Insert->Params()[2]->SetAsInteger(I % 97);
      Insert->ExecSQL();
      sqlite3_bind_int(Lite, 1, I);
      sqlite3_bind_text(Lite, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(Lite, 3, I % 97);
      sqlite3_step(Lite);
      sqlite3_reset(Lite);
    }
    sqlite3_finalize(Lite);
    sqlite3_exec(FSQLite, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TDatabases() {
    sqlite3_close(FSQLite);
    FDatabase.reset();
    StopEngineComponents();
  }
  testing::TempDir FDirectory;
  std::unique_ptr<TVORLEXDatabase> FDatabase;
  sqlite3* FSQLite = nullptr;
};

// Keys past every key of the earlier runs, so each insert is a new row.
int NextKey() {
  static int Key = 0;
  return Key++;
}

void InsertQuery(benchmark::State& State) {
  TDatabases::Get();
  auto Insert = TDatabases::Query("INSERT INTO t (id, name, qty) VALUES (:id, :name, :qty)");
  Insert->Prepare();
  TVORLEXParam* ID = Insert->ParamByName("id");
  TVORLEXParam* Name = Insert->ParamByName("name");
  TVORLEXParam* Qty = Insert->ParamByName("qty");
  for (auto _ : State) {
    const int Key = NextKey();
    ID->SetAsInteger(Key);
    Name->SetAsString("row name");
    Qty->SetAsInteger(Key % 97);
    Insert->ExecSQL();
  }
  State.SetItemsProcessed(State.iterations());
}

int NextSqliteKey() {
  static int Key = 0;
  return Key++;
}

void InsertSQLite(benchmark::State& State) {
  sqlite3* Db = TDatabases::Get().SQLite();
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t (id, name, qty) VALUES (?, ?, ?)", -1, &Insert, nullptr);
  for (auto _ : State) {
    const int Key = NextSqliteKey();
    sqlite3_bind_int(Insert, 1, Key);
    sqlite3_bind_text(Insert, 2, "row name", -1, SQLITE_STATIC);
    sqlite3_bind_int(Insert, 3, Key % 97);
    if (sqlite3_step(Insert) != SQLITE_DONE) State.SkipWithError("SQLite insert failed");
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  State.SetItemsProcessed(State.iterations());
}

void PointQuery(benchmark::State& State, bool Live) {
  TDatabases& Databases = TDatabases::Get();
  auto Select = TDatabases::Query("SELECT id, name, qty FROM p WHERE id = :id");
  Select->SetRequestLive(Live);
  Select->Prepare();
  TVORLEXParam* ID = Select->ParamByName("id");
  int Key = 0;
  std::int64_t Sum = 0;
  for (auto _ : State) {
    ID->SetAsInteger(Key);
    Select->Open();
    Sum += Select->Fields()[0]->AsInteger() + Select->Fields()[2]->AsInteger();
    benchmark::DoNotOptimize(Select->Fields()[1]->AsString());
    Select->Close();
    Key = (Key + 7919) % Databases.Rows;
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations());
}

void PointSQLite(benchmark::State& State) {
  TDatabases& Databases = TDatabases::Get();
  sqlite3_stmt* Select = nullptr;
  sqlite3_prepare_v2(Databases.SQLite(), "SELECT id, name, qty FROM p WHERE id = ?", -1, &Select,
                     nullptr);
  int Key = 0;
  std::int64_t Sum = 0;
  for (auto _ : State) {
    sqlite3_bind_int(Select, 1, Key);
    if (sqlite3_step(Select) != SQLITE_ROW) State.SkipWithError("SQLite row missing");
    Sum += sqlite3_column_int(Select, 0) + sqlite3_column_int(Select, 2);
    benchmark::DoNotOptimize(
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(Select, 1)),
                    static_cast<std::size_t>(sqlite3_column_bytes(Select, 1))));
    sqlite3_reset(Select);
    Key = (Key + 7919) % Databases.Rows;
  }
  sqlite3_finalize(Select);
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(InsertQuery)->Name("Insert/Query");
BENCHMARK(InsertSQLite)->Name("Insert/SQLite");
BENCHMARK_CAPTURE(PointQuery, Canned, false)->Name("Point/Query");
BENCHMARK_CAPTURE(PointQuery, Live, true)->Name("Point/LiveQuery");
BENCHMARK(PointSQLite)->Name("Point/SQLite");

}  // namespace
}  // namespace vorlex::querybench
