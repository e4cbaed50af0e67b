// What the rollback journal costs: single-record inserts (each its own
// flush) and small transactions over two tables (each its own commit), with
// the journal on and off, beside SQLite doing the same work in
// rollback-journal mode (journal_mode=DELETE, synchronous=OFF) and with its
// journal off. Prints each engine's journal cost as a ratio at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/journal/journal_measure_switch.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"

namespace {

using namespace vorlex;
using vorlex::testing::MakeField;

// Runs the same insert and commit workloads against two engines, each with its journal on and off,
// and prints how much the journal slows each one. TVorlexSide and TSQLiteSide build matching
// tables "A" and "B" in a temporary directory and offer the same Insert call. The benchmark
// functions pass their work to Measure, which stores the time per operation in the shared Results
// map under a name such as "vorlex insert journal". PrintRatios looks up those names after the
// run, so the strings on both sides must agree.
constexpr int CodeSize = 8;
constexpr int CodeOffset = 25;
// One has-value byte, eight characters and a terminating zero follow CodeOffset, so Number starts
// at 25 + 8 + 2 = 35.
constexpr int NumberOffset = CodeOffset + CodeSize + 2;
// Counted per table: a transaction makes five inserts into "A" and five into "B", ten in all.
constexpr int InsertsPerCommit = 5;

// Nanoseconds per operation of each measure, for the ratios.
std::map<std::string, double>& Results() {
  static std::map<std::string, double> Map;
  return Map;
}

// mkdtemp replaces the X characters in place, which is why Pattern is a modifiable string. The
// result ends in a slash so that file names can be appended directly, and it is empty when no
// directory could be made.
std::string MakeDirectory() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "vorlex-bench-XXXXXX").string();
  return ::mkdtemp(Pattern.data()) != nullptr ? Pattern + "/" : std::string();
}

// A database with tables "A" and "B": Code string of 8 with a unique index
// over it, Number integer.
class TVorlexSide {
 public:
  TVorlexSide() : Path(MakeDirectory()) {
    Engine.Engine().Initialize("vorlex.lck");
    Session = std::make_unique<TDataSession>(&Engine.Engine());
    Database = std::make_unique<TDataDirectory>(Session.get(), "Bench", Path);
    for (const char* Name : {"A", "B"}) {
      Create(Name);
      TDataTable* Table = Database->OpenDataTable(Name, Name);
      Tables[Name] = Table;
      Cursors[Name] = std::make_unique<TDataCursor>(Table);
      // Position 1 is the slot where Create puts "ByCode", so the keys Insert adds through this
      // cursor go to that index.
      Cursors[Name]->SetIndexPos(1);
    }
  }
  // Tears down from the top: the cursors refer to tables of the database, and the database was
  // built on the session. The directory is removed only after these are gone, and the error_code
  // overload keeps a failed removal from throwing out of the destructor.
  ~TVorlexSide() {
    Cursors.clear();
    Database.reset();
    Session.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }

  void Create(const std::string& Name) {
    const TFieldDefinition Code = MakeField(1, "Code", 1, 0, CodeSize, CodeSize + 1, CodeOffset);
    const TFieldDefinition Number = MakeField(2, "Number", 6, 0, 0, 4, NumberOffset);
    const TFieldDefinition* Fields[] = {&Code, &Number};
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[1].Name = "ByCode";
    Indexes[1].Unique = 1;
    // Ten bytes: the has-value byte, eight characters and the terminating zero. Insert builds its
    // key buffer to the same size, so the two must change together.
    Indexes[1].KeySize = CodeSize + 2;
    Indexes[1].FieldCount = 1;
    Indexes[1].FieldNumbers[0] = 1;
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    TDataTable* Table = Database->CreateDataTable(
        Name, {.Description = "Bench", .IndexPageSize = 4096}, 2, Fields, 1, Indexes.data(), false);
    Database->CloseDataTable(Table);
  }

  // One post: the record and its key, under the write lock, then flushed
  // (inside a transaction the flush only marks the headers).
  void Insert(const std::string& Name, std::int64_t Value) {
    TDataTable* Table = Tables[Name];
    char Text[16];
    // The remainder keeps the text at exactly eight digits, so 42 becomes "00000042" and the copy
    // below always takes eight characters and a zero. Codes would repeat after 100 million values,
    // which the unique index relies on not happening.
    std::snprintf(Text, sizeof Text, "%08lld", static_cast<long long>(Value % 100000000));
    Table->WriteLockTable();
    // The new record goes right after the last physical one. The count is read under the write
    // lock, so the number stays valid until the record is in place.
    const std::int32_t Record = Table->GetPhysicalRecordsUsed() + 1;
    TRecord* Buffer = nullptr;
    Table->GetRecord(nullptr, Record, false, ReadNoDirection, Buffer);
    std::uint8_t* Bytes = Buffer->Bytes();
    Bytes[CodeOffset] = 1;
    std::memcpy(Bytes + CodeOffset + 1, Text, CodeSize + 1);
    Bytes[NumberOffset] = 1;
    std::memcpy(Bytes + NumberOffset + 1, &Value, 4);
    Buffer->Modified = true;
    Table->PutRecord(Buffer);
    std::string Key(CodeSize + 2, '\0');
    Key[0] = 1;
    PrepareDataForIndex(1, CodeSize + 1, Text, Key.data(), false, 0);
    Cursors[Name]->AddIndexKey(Key.data(), Record);
    Table->IncRecordCount();
    Table->FlushBuffers();
    Table->WriteUnlockTable();
  }

  std::string Path;
  TScopedDataEngine Engine;
  std::unique_ptr<TDataSession> Session;
  std::unique_ptr<TDataDirectory> Database;
  // Plain pointers to tables opened through Database; nothing is deleted through this map.
  std::map<std::string, TDataTable*> Tables;
  std::map<std::string, std::unique_ptr<TDataCursor>> Cursors;
};

class TSQLiteSide {
 public:
  explicit TSQLiteSide(bool Journal) : Path(MakeDirectory()) {
    sqlite3_open((Path + "bench.db").c_str(), &Db);
    // DELETE mode creates a rollback journal file for a transaction and deletes it at commit. With
    // synchronous off below, SQLite does not wait for the disk, so the difference between the two
    // modes is the journal work and not syncing.
    Exec(Journal ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=OFF");
    Exec("PRAGMA synchronous=OFF");
    for (const char* Name : {"A", "B"}) {
      Exec(std::string("CREATE TABLE ") + Name + "(Code TEXT, Number INTEGER)");
      Exec(std::string("CREATE UNIQUE INDEX ") + Name + "ByCode ON " + Name + "(Code)");
      // The statement is prepared once per table, after the table exists, so the timed inserts do
      // not include parsing SQL.
      sqlite3_prepare_v2(Db, (std::string("INSERT INTO ") + Name + " VALUES(?, ?)").c_str(), -1,
                         &Inserts[Name], nullptr);
    }
  }
  ~TSQLiteSide() {
    // Statements must be finalized first, because sqlite3_close refuses to close a connection that
    // still has any.
    for (auto& [Name, Statement] : Inserts) sqlite3_finalize(Statement);
    sqlite3_close(Db);
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
  void Exec(const std::string& Sql) { sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr); }
  void Insert(const std::string& Name, std::int64_t Value) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "%08lld", static_cast<long long>(Value % 100000000));
    sqlite3_stmt* Statement = Inserts[Name];
    sqlite3_bind_text(Statement, 1, Text, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(Statement, 2, Value);
    // Outside BEGIN and COMMIT each step is a transaction of its own, which is what the insert
    // benchmark measures. The reset that follows is needed before the statement can be bound
    // again.
    sqlite3_step(Statement);
    sqlite3_reset(Statement);
  }

  std::string Path;
  sqlite3* Db = nullptr;
  std::map<std::string, sqlite3_stmt*> Inserts;
};

// Passes Body the numbers 0, 1, 2 and so on, which callers turn into unique codes. The library may
// call a benchmark several times with growing iteration counts; each call overwrites the entry, so
// the last one remains. Restarting at 0 works because every call builds a new side with empty
// tables.
template <class TBody>
void Measure(benchmark::State& State, const std::string& Name, TBody&& Body) {
  std::int64_t Count = 0;
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) Body(Count++);
  const double Elapsed =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
  State.SetItemsProcessed(Count);
  if (Count > 0) Results()[Name] = Elapsed / static_cast<double>(Count);
}

void VorlexInserts(benchmark::State& State) {
  const bool Journal = State.range(0) != 0;
  // The switch is global, so it is set before the side is created and turned back on only after
  // the inner block has destroyed it. Otherwise later benchmarks would run with this one's
  // setting.
  SetJournalMeasureSwitch(Journal);
  {
    TVorlexSide Side;
    Measure(State, std::string("vorlex insert") + (Journal ? " journal" : " none"),
            [&](std::int64_t i) { Side.Insert("A", i); });
  }
  SetJournalMeasureSwitch(true);
}

void VorlexCommits(benchmark::State& State) {
  const bool Journal = State.range(0) != 0;
  SetJournalMeasureSwitch(Journal);
  {
    TVorlexSide Side;
    const std::vector<std::string> Listed = {"A", "B"};
    Measure(State, std::string("vorlex commit") + (Journal ? " journal" : " none"),
            [&](std::int64_t i) {
              Side.Database->StartTransaction(false, &Listed);
              for (int k = 0; k < InsertsPerCommit; ++k) {
                // Gives each transaction its own range of values: i = 2 inserts 10 to 14 into both
                // tables. One measured operation is the whole transaction, not a single insert.
                Side.Insert("A", i * InsertsPerCommit + k);
                Side.Insert("B", i * InsertsPerCommit + k);
              }
              Side.Database->CommitTransaction();
            });
  }
  SetJournalMeasureSwitch(true);
}

void SQLiteInserts(benchmark::State& State) {
  const bool Journal = State.range(0) != 0;
  TSQLiteSide Side(Journal);
  Measure(State, std::string("sqlite insert") + (Journal ? " journal" : " none"),
          [&](std::int64_t i) { Side.Insert("A", i); });
}

void SQLiteCommits(benchmark::State& State) {
  const bool Journal = State.range(0) != 0;
  TSQLiteSide Side(Journal);
  Measure(State, std::string("sqlite commit") + (Journal ? " journal" : " none"),
          [&](std::int64_t i) {
            Side.Exec("BEGIN");
            for (int k = 0; k < InsertsPerCommit; ++k) {
              Side.Insert("A", i * InsertsPerCommit + k);
              Side.Insert("B", i * InsertsPerCommit + k);
            }
            Side.Exec("COMMIT");
          });
}

BENCHMARK(VorlexInserts)->ArgName("journal")->Arg(0)->Arg(1);
BENCHMARK(SQLiteInserts)->ArgName("journal")->Arg(0)->Arg(1);
BENCHMARK(VorlexCommits)->ArgName("journal")->Arg(0)->Arg(1);
BENCHMARK(SQLiteCommits)->ArgName("journal")->Arg(0)->Arg(1);

void PrintRatios() {
  std::printf("\nJournal cost (time with the journal / time without):\n");
  for (const char* Work : {"insert", "commit"}) {
    for (const char* Engine : {"vorlex", "sqlite"}) {
      const std::string Base = std::string(Engine) + " " + Work;
      const auto With = Results().find(Base + " journal");
      const auto Without = Results().find(Base + " none");
      // Either entry is absent when a command-line filter left out that benchmark, and no ratio
      // can be formed then.
      if (With == Results().end() || Without == Results().end()) continue;
      // With 1500 ns against 1000 ns the line ends in x1.50.
      std::printf("  %-14s %8.0f ns with, %8.0f ns without: x%.2f\n", Base.c_str(), With->second,
                  Without->second, With->second / Without->second);
    }
  }
}

}  // namespace

// A hand-written main is needed because the ratios can be printed only after all benchmarks have
// filled Results. Initialize removes the flags it knows, so whatever remains is reported and ends
// the program with 1.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
