// Single-row INSERTs beside SQLite 3: one INSERT statement with three
// parameters prepared once and executed for every row inside one
// transaction, against SQLite's prepared INSERT stepped inside
// BEGIN ... COMMIT with synchronous=OFF, both over a table of an integer
// key, a string and an integer, on disk in a private directory. Rates are
// rows per second; vs_sqlite above 1 means this engine is faster
// (vs_sqlite_cpu: the same by processor time; vorlex_cpu_ms_per_100k: this
// engine's processor time alone).
// VORLEX_BENCH_SMALL=1 keeps to the small size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

constexpr std::uint16_t NameSize = 20;

// Elapsed and processor seconds of one side's run. On a busy machine the
// elapsed time also counts the time others held the processor.
struct TTimes {
  double Elapsed = 0;
  double Cpu = 0;
};

class TStopwatch {
 public:
  TTimes Read() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count(),
            static_cast<double>(std::clock() - FClock) / CLOCKS_PER_SEC};
  }

 private:
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::clock_t FClock = std::clock();
};

// The parameter block of one row: a, b and c at fixed offsets.
class TRowParameters {
 public:
  TRowParameters() {
    Add(VORLEX_TYPE_INT32, 4);
    Add(VORLEX_TYPE_ZSTRING, NameSize + 1);
    Add(VORLEX_TYPE_INT32, 4);
  }
  void Set(std::int32_t Row, const std::string& Name) {
    std::memcpy(&FBuffer[FDefinitions[0].Offset + 1u], &Row, 4);
    std::memset(&FBuffer[FDefinitions[1].Offset + 1u], 0, NameSize + 1);
    std::memcpy(&FBuffer[FDefinitions[1].Offset + 1u], Name.data(), Name.size());
    const std::int32_t Amount = Row * 3;
    std::memcpy(&FBuffer[FDefinitions[2].Offset + 1u], &Amount, 4);
  }
  TStatementParameters Parameters() const {
    return {static_cast<std::uint16_t>(FDefinitions.size()), FDefinitions.data(), FBuffer.data(),
            FBuffer.size()};
  }

 private:
  void Add(std::uint8_t Type, std::uint16_t Size) {
    TFieldDefinition& Definition = FDefinitions.emplace_back();
    Definition.DataType = Type;
    Definition.PhysicalSize = Size;
    Definition.Offset = static_cast<std::uint16_t>(FBuffer.size());
    FBuffer.resize(FBuffer.size() + 1 + Size, '\0');
    FBuffer[Definition.Offset] = 1;
  }

  std::vector<TFieldDefinition> FDefinitions;
  std::vector<char> FBuffer;
};

std::string NameOf(std::int32_t Row) {
  return "name " + std::to_string(Row);
}

TTimes EngineInserts(int Rows) {
  testing::TFreshEngine Engine;
  testing::TempDir Directory;
  TDataSession Session(&Engine.Engine());
  // Opened through the session, as applications do.
  TDataDirectory& Database =
      *Session.OpenDataDirectory("Bench", Directory.Path() + "/", false, false, false);
  TQueryStatement Statement(&Database);
  std::string Plan;
  Statement.PrepareStatement("CREATE TABLE t (a INTEGER, b VARCHAR(20), c INTEGER)", 1, 1);
  Statement.ExecuteStatement({}, {}, Plan);
  Statement.PrepareStatement("INSERT INTO t VALUES (?, ?, ?)", 1, 1);
  TRowParameters Row;
  const TStopwatch Watch;
  Database.StartTransaction(false);
  for (std::int32_t N = 0; N < Rows; ++N) {
    Row.Set(N, NameOf(N));
    Statement.ExecuteStatement(Row.Parameters(), {}, Plan);
  }
  Database.CommitTransaction();
  return Watch.Read();
}

TTimes SQLiteInserts(int Rows) {
  testing::TempDir Directory;
  sqlite3* Db = nullptr;
  sqlite3_open((Directory.Path() + "/bench.db").c_str(), &Db);
  sqlite3_exec(Db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_exec(Db, "CREATE TABLE t (a INTEGER, b VARCHAR(20), c INTEGER)", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t VALUES (?, ?, ?)", -1, &Insert, nullptr);
  const TStopwatch Watch;
  sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
  for (std::int32_t N = 0; N < Rows; ++N) {
    const std::string Name = NameOf(N);
    sqlite3_bind_int(Insert, 1, N);
    sqlite3_bind_text(Insert, 2, Name.c_str(), static_cast<int>(Name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(Insert, 3, N * 3);
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
  }
  sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  const TTimes Times = Watch.Read();
  sqlite3_finalize(Insert);
  sqlite3_close(Db);
  return Times;
}

void InsertsBesideSQLite(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TTimes Engine;
  TTimes SQLite;
  for (auto _ : State) {
    const TTimes Ours = EngineInserts(Rows);
    State.SetIterationTime(Ours.Elapsed);
    Engine.Elapsed += Ours.Elapsed;
    Engine.Cpu += Ours.Cpu;
    const TTimes Theirs = SQLiteInserts(Rows);
    SQLite.Elapsed += Theirs.Elapsed;
    SQLite.Cpu += Theirs.Cpu;
  }
  const double Done = static_cast<double>(Rows) * static_cast<double>(State.iterations());
  State.counters["vorlex_rows_per_s"] = Done / Engine.Elapsed;
  State.counters["sqlite_rows_per_s"] = Done / SQLite.Elapsed;
  State.counters["vs_sqlite"] = SQLite.Elapsed / Engine.Elapsed;
  // The same by processor time.
  State.counters["vs_sqlite_cpu"] = SQLite.Cpu / Engine.Cpu;
  // This engine's processor milliseconds per 100k rows: steadier than the
  // rates on a machine others share.
  State.counters["vorlex_cpu_ms_per_100k"] = Engine.Cpu * 1000.0 * 100000.0 / Done;
}

void Sizes(benchmark::internal::Benchmark* B) {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  B->Arg(1000);
  if (Small != nullptr && std::string(Small) == "1") return;
  B->Arg(10000);
  B->Arg(100000);
}

BENCHMARK(InsertsBesideSQLite)
    ->Name("PreparedInsertsInOneTransaction")
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
