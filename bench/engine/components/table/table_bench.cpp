// The table component beside the bare cursor and SQLite 3 over the same
// rows of "bench" (id the unique key, name, qty), in one run:
//   FindKey/*   one key found and its row read: the component's FindKey
//               and its fields, the cursor's Find and GetField, a prepared
//               indexed SELECT by key stepped and its columns read;
//   Range/*     a range over 1 % of the rows, then every row of it read:
//               the component's SetRange and a scan of its fields, the
//               cursor's SetRange and GetNextRecord, a prepared indexed
//               SELECT ... BETWEEN stepped to its end.
// Rates are keys (FindKey) and rows (Range) per second. After the run the
// component's rate is printed over SQLite's and over the bare cursor's.
// Rows: VORLEX_TABLE_BENCH_ROWS (default 20000). Both sides keep their
// files in a temporary directory; SQLite runs with PRAGMA synchronous=OFF,
// as the engine does not force its writes to disk either.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/engine/components/table/table_bench_sides.h"
#include "bench/engine/cursor/sidebyside/side_by_side.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/components/table/vorlex_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::tablebench {
namespace {

// Keys visited in a scattered order that reaches every key.
class TKeys {
 public:
  explicit TKeys(int Rows) : FRows(Rows) {}
  std::int32_t Next() {
    FAt = (FAt + 7919) % FRows;
    return FAt + 1;
  }

 private:
  int FRows;
  int FAt = 0;
};

// The tables, made once for the run.
class TTables {
 public:
  static TTables& Get() {
    static TTables Tables;
    return Tables;
  }
  int Rows = 20000;
  int RangeWidth() const { return std::max(1, Rows / 100); }
  TDataDirectory* Engine() const { return FDatabase->GetHandle(); }
  TLiteSide& Lite() { return *FLite; }
  static std::unique_ptr<TVORLEXTable> Table() {
    auto Made = std::make_unique<TVORLEXTable>(nullptr);
    Made->SetDatabaseName("Bench");
    Made->SetTableName("bench");
    return Made;
  }

 private:
  TTables() {
    if (const char* Text = std::getenv("VORLEX_TABLE_BENCH_ROWS")) Rows = std::atoi(Text);
    StartEngineComponents();
    Session()->SetPrivateDir(FDirectory.Path());
    FDatabase = std::make_unique<TVORLEXDatabase>(nullptr);
    FDatabase->SetDatabaseName("Bench");
    FDatabase->SetDirectory(FDirectory.Path());
    FDatabase->Open();
    auto Made = Table();
    Made->FieldDefs().Add("id", ftInteger, 0, true);
    Made->FieldDefs().Add("name", ftString, 24);
    Made->FieldDefs().Add("qty", ftInteger);
    Made->IndexDefs().Add("", "id", {ixPrimary});
    Made->CreateTable();
    Made->SetExclusive(true);
    Made->Open();
    for (int ID = 1; ID <= Rows; ++ID) {
      Made->Append();
      Made->Fields()[0]->SetAsInteger(ID);
      Made->Fields()[1]->SetAsString(RowName(ID));
      Made->Fields()[2]->SetAsInteger(RowQty(ID));
      Made->Post();
    }
    Made->Close();
    FLite = std::make_unique<TLiteSide>(FDirectory.Path() + "/bench.sqlite", Rows);
  }
  ~TTables() {
    FLite.reset();
    FDatabase.reset();
    StopEngineComponents();
  }
  testing::TempDir FDirectory;
  std::unique_ptr<TVORLEXDatabase> FDatabase;
  std::unique_ptr<TLiteSide> FLite;
};

void ReadFields(TVORLEXTable& Table, TField* const* Fields, std::int64_t& Sum) {
  (void)Table;
  Sum += Fields[0]->AsInteger() + Fields[2]->AsInteger() +
         static_cast<std::int64_t>(Fields[1]->AsString().size());
}

void FindKeyTable(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  auto Table = TTables::Table();
  Table->Open();
  TField* const Fields[] = {Table->Fields()[0], Table->Fields()[1], Table->Fields()[2]};
  TKeys Keys(Tables.Rows);
  std::int64_t Sum = 0;
  for (auto _ : State) {
    if (!Table->FindKey({Variant(Keys.Next())})) State.SkipWithError("a key was not found");
    ReadFields(*Table, Fields, Sum);
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations());
}

void FindKeyCursor(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  TCursorSide Cursor(Tables.Engine());
  TKeys Keys(Tables.Rows);
  std::int64_t Sum = 0;
  for (auto _ : State)
    if (!Cursor.FindKey(Keys.Next(), Sum)) State.SkipWithError("a key was not found");
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations());
}

void FindKeySQLite(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  TKeys Keys(Tables.Rows);
  std::int64_t Sum = 0;
  for (auto _ : State)
    if (!Tables.Lite().FindKey(Keys.Next(), Sum)) State.SkipWithError("a key was not found");
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations());
}

void RangeTable(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  auto Table = TTables::Table();
  Table->Open();
  TField* const Fields[] = {Table->Fields()[0], Table->Fields()[1], Table->Fields()[2]};
  const int Width = Tables.RangeWidth();
  TKeys Keys(Tables.Rows - Width + 1);
  std::int64_t Sum = 0, Read = 0;
  for (auto _ : State) {
    const std::int32_t Low = Keys.Next();
    Table->SetRange({Variant(Low)}, {Variant(Low + Width - 1)});
    for (; !Table->Eof(); Table->Next()) {
      ReadFields(*Table, Fields, Sum);
      ++Read;
    }
  }
  if (Read != static_cast<std::int64_t>(State.iterations()) * Width)
    State.SkipWithError("a range did not hold its rows");
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(Read);
}

void RangeCursor(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  TCursorSide Cursor(Tables.Engine());
  const int Width = Tables.RangeWidth();
  TKeys Keys(Tables.Rows - Width + 1);
  std::int64_t Sum = 0, Read = 0;
  for (auto _ : State) {
    const std::int32_t Low = Keys.Next();
    Read += Cursor.ReadRange(Low, Low + Width - 1, Sum);
  }
  if (Read != static_cast<std::int64_t>(State.iterations()) * Width)
    State.SkipWithError("a range did not hold its rows");
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(Read);
}

void RangeSQLite(benchmark::State& State) {
  TTables& Tables = TTables::Get();
  const int Width = Tables.RangeWidth();
  TKeys Keys(Tables.Rows - Width + 1);
  std::int64_t Sum = 0, Read = 0;
  for (auto _ : State) {
    const std::int32_t Low = Keys.Next();
    Read += Tables.Lite().ReadRange(Low, Low + Width - 1, Sum);
  }
  if (Read != static_cast<std::int64_t>(State.iterations()) * Width)
    State.SkipWithError("a range did not hold its rows");
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(Read);
}

void PrintRatios(const std::map<std::string, double>& Rates) {
  std::printf("\n%-10s %14s %14s %14s %12s %12s\n", "row", "table/s", "cursor/s", "sqlite/s",
              "table/sqlite", "table/cursor");
  for (const char* Row : {"FindKey", "Range"}) {
    const auto Rate = [&](const char* Side) {
      const auto Found = Rates.find(std::string(Row) + "/" + Side);
      return Found == Rates.end() ? 0.0 : Found->second;
    };
    const double Table = Rate("table"), Cursor = Rate("cursor"), Lite = Rate("sqlite");
    if (Table <= 0) continue;
    std::printf("%-10s %14.0f %14.0f %14.0f %11.3fx %11.3fx\n", Row, Table, Cursor, Lite,
                Lite > 0 ? Table / Lite : 0.0, Cursor > 0 ? Table / Cursor : 0.0);
  }
}

}  // namespace
}  // namespace vorlex::tablebench

int main(int Argc, char** Argv) {
  using namespace vorlex::tablebench;
  benchmark::RegisterBenchmark("FindKey/table", FindKeyTable);
  benchmark::RegisterBenchmark("FindKey/cursor", FindKeyCursor);
  benchmark::RegisterBenchmark("FindKey/sqlite", FindKeySQLite);
  benchmark::RegisterBenchmark("Range/table", RangeTable);
  benchmark::RegisterBenchmark("Range/cursor", RangeCursor);
  benchmark::RegisterBenchmark("Range/sqlite", RangeSQLite);
  benchmark::Initialize(&Argc, Argv);
  if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;
  vorlex::sidebyside::TCollectingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  PrintRatios(Reporter.Rates);
  return 0;
}
