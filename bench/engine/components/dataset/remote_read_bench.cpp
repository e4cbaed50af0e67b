// A dataset reading the people rows through the database server on the
// loopback, beside the same dataset over a local copy of the table and
// SQLite's scan of the same rows, in one run:
//   RemoteRead/ahead    the remote dataset with a read size of its ring
//                       (a grid's page of 20 buffers): one request per page;
//   RemoteRead/single   the remote dataset with the read size of 1: one
//                       request per record past the first page;
//   RemoteRead/local    the dataset over the local copy;
//   RemoteRead/sqlite   SQLite stepping a SELECT of the same columns.
// Each reads id, name, amount, price, born and stamp of every row (the memo
// and graphic are requests of their own whatever the read size, and stay
// out). Rates are rows per second; the aim is a remote read with read-ahead
// at no less than half the local rate. Rows: VORLEX_REMOTE_READ_BENCH_ROWS
// (default 10000). The tables live in a temporary directory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/engine/components/dataset/bench_sides.h"
#include "bench/engine/components/dataset/people_dataset.h"
#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "tests/engine/components/dataset/people_table.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/loopback/remote_database.h"
#include "tests/support/temp_dir.h"

namespace vorlex::datasetbench {
namespace {

constexpr int Ring = 20;

// The server with database "Work" holding the people table, a remote
// session on it, a local copy of the table and the same rows in SQLite,
// made once for the run.
class TWorld {
 public:
  static TWorld& Get() {
    static TWorld World;
    return World;
  }
  int Rows = 10000;
  TDataDirectory* Remote() const { return FRemote->Handle(); }
  TDataDirectory* Local() const { return FLocal->GetHandle(); }
  sqlite3* SQLite() const { return FSQLite; }

 private:
  TWorld() {
    if (const char* Text = std::getenv("VORLEX_REMOTE_READ_BENCH_ROWS")) Rows = std::atoi(Text);
    const std::string Work = FDirectory.Path() + "/work";
    const std::string Copy = FDirectory.Path() + "/copy";
    std::filesystem::create_directories(Work);
    std::filesystem::create_directories(Copy);
    StartEngineComponents();
    testing::StartLoopbackServer("BenchServer", FDirectory.Path());
    testing::ServeDatabaseTo("Bench", "Secret", "Work", Work);
    Session()->SetPrivateDir(FDirectory.Path());
    {
      TVORLEXDatabase Made(nullptr);
      Made.SetDatabaseName("Made");
      Made.SetDirectory(Work);
      Made.Open();
      testing::CreatePeople(Made.GetHandle(), Rows);
    }
    for (const auto& File : std::filesystem::directory_iterator(Work))
      if (File.path().stem() == "people") std::filesystem::copy(File.path(), Copy);
    FLocal = std::make_unique<TVORLEXDatabase>(nullptr);
    FLocal->SetDatabaseName("Copy");
    FLocal->SetDirectory(Copy);
    FLocal->Open();
    FRemote = std::make_unique<testing::TRemoteDatabase>(testing::ServerMainPort(), "Bench",
                                                         "Secret", "Work");
    FSQLite = CreateSQLitePeople(FDirectory.Path() + "/people.sqlite", Rows);
  }
  ~TWorld() {
    sqlite3_close(FSQLite);
    FRemote.reset();
    FLocal.reset();
    testing::StopLoopbackServer();
    StopEngineComponents();
  }
  testing::TempDir FDirectory;
  std::unique_ptr<TVORLEXDatabase> FLocal;
  std::unique_ptr<testing::TRemoteDatabase> FRemote;
  sqlite3* FSQLite = nullptr;
};

void ReadRows(benchmark::State& State, TDataDirectory* Database, int ReadSize) {
  TWorld& World = TWorld::Get();
  TPeopleDataSet DataSet(Database);
  DataSet.Open();
  DataSet.SetBufferCount(Ring);
  DataSet.SetRemoteReadSize(ReadSize);
  TField* Fields[6];
  for (int I = 0; I < 6; ++I) Fields[I] = DataSet.Fields()[I];
  for (auto _ : State) {
    double Sum = 0;
    int Read = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      std::int32_t Born = 0;
      double Stamp = 0;
      Sum += Fields[0]->AsInteger();
      Sum += static_cast<double>(Fields[1]->AsString().size());
      Sum += Fields[2]->AsFloat() + Fields[3]->AsFloat();
      Fields[4]->GetData(&Born);
      Fields[5]->GetData(&Stamp);
      Sum += Born + Stamp;
      ++Read;
    }
    if (Read != World.Rows) State.SkipWithError("the dataset did not read every row");
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * World.Rows);
}

void RemoteAhead(benchmark::State& State) {
  ReadRows(State, TWorld::Get().Remote(), Ring);
}
BENCHMARK(RemoteAhead)->Name("RemoteRead/ahead")->Unit(benchmark::kMillisecond)->UseRealTime();

void RemoteSingle(benchmark::State& State) {
  ReadRows(State, TWorld::Get().Remote(), 1);
}
BENCHMARK(RemoteSingle)->Name("RemoteRead/single")->Unit(benchmark::kMillisecond)->UseRealTime();

void Local(benchmark::State& State) {
  ReadRows(State, TWorld::Get().Local(), 1);
}
BENCHMARK(Local)->Name("RemoteRead/local")->Unit(benchmark::kMillisecond)->UseRealTime();

void SQLiteScan(benchmark::State& State) {
  TWorld& World = TWorld::Get();
  sqlite3_stmt* Select = nullptr;
  sqlite3_prepare_v2(World.SQLite(),
                     "SELECT id, name, amount, price, born, stamp FROM people ORDER BY id", -1,
                     &Select, nullptr);
  for (auto _ : State) {
    double Sum = 0;
    while (sqlite3_step(Select) == SQLITE_ROW) {
      Sum += sqlite3_column_int(Select, 0) + sqlite3_column_bytes(Select, 1) +
             sqlite3_column_double(Select, 2) + sqlite3_column_double(Select, 3) +
             sqlite3_column_int(Select, 4) + sqlite3_column_double(Select, 5);
    }
    sqlite3_reset(Select);
    benchmark::DoNotOptimize(Sum);
  }
  sqlite3_finalize(Select);
  State.SetItemsProcessed(State.iterations() * World.Rows);
}
BENCHMARK(SQLiteScan)->Name("RemoteRead/sqlite")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorlex::datasetbench
