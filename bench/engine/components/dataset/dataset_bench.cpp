// The dataset over a table cursor beside the bare cursor and SQLite 3, over
// the same people rows in one run:
//   ReadAll/*      every field of every row (memo and graphic included):
//                  the dataset's fields through a 4-buffer ring, the
//                  cursor's GetField and BLOB reads, SQLite's step and
//                  column reads;
//   LocateEach/*   each key once: the dataset's Locate on the indexed id,
//                  the cursor's Locate, a prepared indexed SELECT.
// Rates are rows (or keys) per second. Rows: VORLEX_DATASET_BENCH_ROWS
// (default 3000). The tables live in a temporary directory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

#include "bench/engine/components/dataset/bench_sides.h"
#include "bench/engine/components/dataset/people_dataset.h"
#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/components/dataset/people_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::datasetbench {
namespace {

// The tables, made once for the run.
class TTables {
 public:
  static TTables& Get() {
    static TTables Tables;
    return Tables;
  }
  int Rows = 3000;
  TDataDirectory* Engine() const { return FDatabase->GetHandle(); }
  sqlite3* SQLite() const { return FSQLite; }

 private:
  TTables() {
    if (const char* Text = std::getenv("VORLEX_DATASET_BENCH_ROWS")) Rows = std::atoi(Text);
    StartEngineComponents();
    Session()->SetPrivateDir(FDirectory.Path());
    FDatabase = std::make_unique<TVORLEXDatabase>(nullptr);
    FDatabase->SetDatabaseName("Bench");
    FDatabase->SetDirectory(FDirectory.Path());
    FDatabase->Open();
    testing::CreatePeople(FDatabase->GetHandle(), Rows);
    FSQLite = CreateSQLitePeople(FDirectory.Path() + "/people.sqlite", Rows);
  }
  ~TTables() {
    sqlite3_close(FSQLite);
    FDatabase.reset();
    StopEngineComponents();
  }
  testing::TempDir FDirectory;
  std::unique_ptr<TVORLEXDatabase> FDatabase;
  sqlite3* FSQLite = nullptr;
};

void ReadAllDataSet(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  TPeopleDataSet DataSet(Tables.Engine());
  DataSet.Open();
  DataSet.SetBufferCount(4);
  TField* Fields[8];
  for (int I = 0; I < 8; ++I) Fields[I] = DataSet.Fields()[I];
  for (auto _ : State) {
    double Sum = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      std::int32_t Born = 0;
      double Stamp = 0;
      Sum += Fields[0]->AsInteger();
      Sum += static_cast<double>(Fields[1]->AsString().size());
      Sum += Fields[2]->AsFloat() + Fields[3]->AsFloat();
      Fields[4]->GetData(&Born);
      Fields[5]->GetData(&Stamp);
      Sum += Born + Stamp;
      Sum += static_cast<double>(Fields[6]->AsString().size());
      Sum += static_cast<double>(Fields[7]->AsString().size());
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * Tables.Rows);
}
BENCHMARK(ReadAllDataSet)->Name("ReadAll/dataset")->Unit(benchmark::kMillisecond);

void ReadAllCursor(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  for (auto _ : State) benchmark::DoNotOptimize(CursorReadAll(Tables.Engine()));
  State.SetItemsProcessed(State.iterations() * Tables.Rows);
}
BENCHMARK(ReadAllCursor)->Name("ReadAll/cursor")->Unit(benchmark::kMillisecond);

void ReadAllSQLite(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  for (auto _ : State) benchmark::DoNotOptimize(SQLiteReadAll(Tables.SQLite()));
  State.SetItemsProcessed(State.iterations() * Tables.Rows);
}
BENCHMARK(ReadAllSQLite)->Name("ReadAll/sqlite")->Unit(benchmark::kMillisecond);

void LocateEachDataSet(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  TPeopleDataSet DataSet(Tables.Engine());
  DataSet.Open();
  for (auto _ : State) {
    std::int64_t Found = 0;
    for (int Key = 1; Key <= Tables.Rows; ++Key) Found += DataSet.Locate("id", Variant(Key), {});
    benchmark::DoNotOptimize(Found);
  }
  State.SetItemsProcessed(State.iterations() * Tables.Rows);
}
BENCHMARK(LocateEachDataSet)->Name("LocateEach/dataset")->Unit(benchmark::kMillisecond);

void LocateEachCursor(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  for (auto _ : State) benchmark::DoNotOptimize(CursorLocateEach(Tables.Engine(), Tables.Rows));
  State.SetItemsProcessed(State.iterations() * Tables.Rows);
}
BENCHMARK(LocateEachCursor)->Name("LocateEach/cursor")->Unit(benchmark::kMillisecond);

void LocateEachSQLite(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  for (auto _ : State) benchmark::DoNotOptimize(SQLiteSelectEach(Tables.SQLite(), Tables.Rows));
  State.SetItemsProcessed(State.iterations() * Tables.Rows);
}
BENCHMARK(LocateEachSQLite)->Name("LocateEach/sqlite")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex::datasetbench
