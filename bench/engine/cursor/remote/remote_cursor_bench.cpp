// Remote against local cursors on loopback: primary-key lookups and blocks of
// 100 records read per second through the database server and on the same
// table locally, beside SQLite's indexed point lookup over the same rows.
// After the runs the ratios are printed: a remote lookup should cost about a
// local one plus one round trip, and remote blocks should deliver at least
// half the local rows per second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/server/bench_server.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "tests/support/field_definitions.h"

namespace vorlex {
namespace {

// Compares three read paths over identical rows. The first benchmark to run builds one shared
// fixture, which fills the table through a local cursor and then opens a local and a remote cursor
// on it; later benchmarks reuse those cursors, so they must not run in parallel. Each benchmark
// draws its keys from a generator with a fixed seed and sets its item count, which becomes a rate.
// The reporter collects these rates by benchmark name, and main looks them up by exact name to
// print the ratios.
constexpr std::int32_t Rows = 20000;
constexpr std::int32_t BlockSize = 100;

// A server on loopback with database "Bench": table "Keys" of Rows records
// (Code, unique index "ByCode"; Name), a local cursor and a remote cursor
// on it, and the same rows in SQLite.
class TBenchWorld {
 public:
  // Built on the first call. Each benchmark calls this before its timed loop, so making the server
  // and the tables is not measured.
  static TBenchWorld& Get() {
    static TBenchWorld World;
    return World;
  }

  TDataCursor& Cursor(bool Remote) { return Remote ? *FRemote : *FLocal; }
  sqlite3_stmt* SqliteLookup() { return FLookup; }

 private:
  // The order matters: the wire is installed before the remote cursor is opened, and MakeTable has
  // returned, its exclusive writer destroyed, before either reading cursor opens "Keys".
  TBenchWorld() {
    InstallRemoteCursorWire();
    TDataEngine& E = FServer.Engine();
    const std::string Path = FServer.DatabasePath();
    E.StartDataSession(FLocalSession);
    FLocalDatabase = std::make_unique<TDataDirectory>(FLocalSession, "Local", Path);
    MakeTable();
    FLocal = OpenOn(FLocalDatabase.get());

    FRemoteSession = FServer.NewSession();
    FRemoteSession->Connect();
    FRemoteSession->Login();
    FRemoteDatabase = FRemoteSession->OpenDataDirectory("Bench", "", false, false, false);
    FRemote = OpenOn(FRemoteDatabase);

    sqlite3_open(":memory:", &FSqlite);
    // INTEGER PRIMARY KEY makes Code the rowid itself, so a lookup descends a single b-tree and
    // needs no separate index.
    sqlite3_exec(FSqlite, "CREATE TABLE Keys (Code INTEGER PRIMARY KEY, Name TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(FSqlite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(FSqlite, "INSERT INTO Keys VALUES (?, ?)", -1, &Insert, nullptr);
    for (std::int32_t Code = 1; Code <= Rows; ++Code) {
      const std::string Name = "n" + std::to_string(Code);
      sqlite3_bind_int(Insert, 1, Code);
      // SQLITE_TRANSIENT has SQLite copy the text. The binding outlives sqlite3_reset, while Name
      // is gone at the end of each pass.
      sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    sqlite3_exec(FSqlite, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(FSqlite, "SELECT Name FROM Keys WHERE Code = ?", -1, &FLookup, nullptr);
  }

  void MakeTable() {
    const testing::TTestColumn Columns[] = {{"Code", VORLEX_TYPE_INT32, 0, 0},
                                            {"Name", VORLEX_TYPE_ZSTRING, 0, 20}};
    std::vector<TFieldDefinition> Fields = testing::MakeColumnFields(Columns);
    std::vector<const TFieldDefinition*> Pointers;
    // These point into Fields, which must not grow or go away before CreateDataTable has returned.
    for (const TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    std::array<TIndexDefinition, 32> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[1].Name = "ByCode";
    Indexes[1].Unique = 1;
    Indexes[1].FieldCount = 1;
    Indexes[1].FieldNumbers[0] = 1;
    // Field numbers count from 1 and the vector from 0, so Fields[0] is the Code field that
    // FieldNumbers names. Indexing another field means changing both.
    Indexes[1].KeySize = static_cast<std::uint16_t>(1 + GetIndexedSize(&Fields[0]));
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    // The index count of 1 covers ByCode alone; the automatic primary index and the full text slot
    // are not counted.
    TDataTable* Table = FLocalDatabase->CreateDataTable("Keys", {.IndexPageSize = 4096},
                                                        static_cast<std::uint16_t>(Pointers.size()),
                                                        Pointers.data(), 1, Indexes.data());
    FLocalDatabase->CloseDataTable(Table);
    TDataCursor Writer(FLocalDatabase.get(), false);
    Writer.SetTableName("Keys");
    Writer.Flags().Exclusive = true;
    Writer.OpenCursor();
    std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
    // Codes run from 1 to Rows without gaps, so a lookup of any number in that range must succeed.
    for (std::int32_t Code = 1; Code <= Rows; ++Code) {
      const std::string Name = "n" + std::to_string(Code);
      Writer.InitRecord(Buffer.data());
      Writer.PutField(1, Buffer.data(), &Code, false, false);
      Writer.PutField(2, Buffer.data(), Name.c_str(), false, false);
      Writer.AppendRecord(Buffer.data());
    }
  }

  // Both cursors are opened here in the same way, so that they differ only in the database they
  // are given. ByCode is selected once and stays the active order for the lookups and the blocks.
  static std::unique_ptr<TDataCursor> OpenOn(TDataDirectory* Database) {
    auto Cursor = std::make_unique<TDataCursor>(Database, false);
    Cursor->SetTableName("Keys");
    Cursor->OpenCursor();
    Cursor->SetIndexName("ByCode");
    return Cursor;
  }

  // Members are destroyed in reverse order: the cursors go before the local database, and the
  // server goes last. Keep this order when adding members.
  serverbench::TBenchServer FServer;
  TDataSession* FLocalSession = nullptr;
  std::unique_ptr<TDataDirectory> FLocalDatabase;
  std::unique_ptr<TDataCursor> FLocal;
  TDataSession* FRemoteSession = nullptr;
  TDataDirectory* FRemoteDatabase = nullptr;
  std::unique_ptr<TDataCursor> FRemote;
  sqlite3* FSqlite = nullptr;
  sqlite3_stmt* FLookup = nullptr;
};

void BM_Lookup(benchmark::State& State) {
  TDataCursor& Cursor = TBenchWorld::Get().Cursor(State.range(0) != 0);
  // The same seed as in BM_SqliteLookup, so local, remote and SQLite runs all look up the same
  // sequence of codes.
  std::mt19937 Random(7);
  std::vector<std::uint8_t> Search(Cursor.GetRecordSize()), Found(Cursor.GetRecordSize());
  for (auto _ : State) {
    // The remainder is 0 to 19999, so Code is 1 to 20000, exactly the codes stored.
    const std::int32_t Code = static_cast<std::int32_t>(Random() % Rows) + 1;
    Cursor.PutField(1, Search.data(), &Code, false, false);
    if (!Cursor.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Found.data()))
      State.SkipWithError("lookup missed");
  }
  State.SetItemsProcessed(State.iterations());
}
// Wall time is needed because a remote call spends much of its time waiting, which CPU time would
// leave out. It also adds "/real_time" to the name that main looks up.
BENCHMARK(BM_Lookup)->ArgName("remote")->Arg(0)->Arg(1)->UseRealTime();

void BM_Block(benchmark::State& State) {
  TDataCursor& Cursor = TBenchWorld::Get().Cursor(State.range(0) != 0);
  std::mt19937 Random(11);
  std::vector<std::uint8_t> Records(std::size_t{BlockSize} * Cursor.GetRecordSize());
  std::vector<char> Bookmarks(std::size_t{BlockSize} * Cursor.GetBookmarkSize());
  for (auto _ : State) {
    // Count goes in as the number wanted and is checked afterwards as the number read, so it is
    // set anew on each pass.
    std::int32_t Count = BlockSize;
    // Start is 1 to 19900. The last possible block covers records 19900 to 19999, so a full block
    // always fits.
    const std::int32_t Start = static_cast<std::int32_t>(Random() % (Rows - BlockSize)) + 1;
    Cursor.ReadAbsoluteRecordBlock(Start, Count, Records.data(), Bookmarks.data());
    if (Count != BlockSize) State.SkipWithError("short block");
  }
  // Items are records, not blocks, which makes the rate rows per second.
  State.SetItemsProcessed(State.iterations() * BlockSize);
}
BENCHMARK(BM_Block)->ArgName("remote")->Arg(0)->Arg(1)->UseRealTime();

void BM_SqliteLookup(benchmark::State& State) {
  sqlite3_stmt* Lookup = TBenchWorld::Get().SqliteLookup();
  std::mt19937 Random(7);
  for (auto _ : State) {
    sqlite3_bind_int(Lookup, 1, static_cast<int>(Random() % Rows) + 1);
    if (sqlite3_step(Lookup) != SQLITE_ROW) State.SkipWithError("lookup missed");
    // A statement that has returned a row must be reset before its parameter can be bound again.
    sqlite3_reset(Lookup);
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_SqliteLookup)->UseRealTime();

// Keeps every run's items per second for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints as usual, then stores the rate. A run without the counter leaves no entry, and a later
  // run of the same name replaces the earlier one.
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& Each : Runs) {
      const auto Found = Each.counters.find("items_per_second");
      if (Found != Each.counters.end()) Rates[Each.benchmark_name()] = Found->second.value;
    }
  }
  std::map<std::string, double> Rates;
};

}  // namespace
}  // namespace vorlex

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vorlex::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  // Yields 0 for a benchmark that did not run, for example one left out by --benchmark_filter; the
  // checks below then skip the division.
  auto Rate = [&](const char* Name) {
    const auto Found = Reporter.Rates.find(Name);
    return Found == Reporter.Rates.end() ? 0.0 : Found->second;
  };
  // These strings must match the function name, ArgName, argument and time suffix exactly. After a
  // rename the lookup yields 0 and the ratio silently disappears.
  const double LocalLookup = Rate("BM_Lookup/remote:0/real_time"),
               RemoteLookup = Rate("BM_Lookup/remote:1/real_time");
  const double LocalBlock = Rate("BM_Block/remote:0/real_time"),
               RemoteBlock = Rate("BM_Block/remote:1/real_time");
  const double Sqlite = Rate("BM_SqliteLookup/real_time");
  if (LocalLookup > 0 && RemoteLookup > 0) {
    // 1e6 divided by a rate gives microseconds per lookup. With 200,000 local and 20,000 remote
    // lookups per second this prints 0.100 and 50.0 us = local 5.0 us + 45.0 us.
    std::printf("lookups: remote/local %.3f, remote cost %.1f us = local %.1f us + %.1f us\n",
                RemoteLookup / LocalLookup, 1e6 / RemoteLookup, 1e6 / LocalLookup,
                1e6 / RemoteLookup - 1e6 / LocalLookup);
  }
  if (LocalBlock > 0 && RemoteBlock > 0)
    std::printf("100-record blocks: remote/local rows per second %.3f\n", RemoteBlock / LocalBlock);
  // Only the SQLite and local rates are required; if the remote run was left out, its ratio prints
  // as 0.000.
  if (Sqlite > 0 && LocalLookup > 0)
    std::printf("lookups against SQLite: local %.3f, remote %.3f\n", LocalLookup / Sqlite,
                RemoteLookup / Sqlite);
  benchmark::Shutdown();
  return 0;
}
