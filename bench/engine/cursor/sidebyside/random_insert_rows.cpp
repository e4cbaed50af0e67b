// The random-order insert and find rows of the side-by-side comparison, each
// at three cache sizes. The table holds an integer id under a unique index
// and a 40-character name under a non-unique index, on both sides:
//   rand_insert_<cache>  the ids 1 ... N in a shuffled order, each row its
//                        own commit (AppendRecord against a prepared INSERT
//                        in autocommit), into an empty table; rows per second;
//   find_id_<cache>      N finds of a random id on the unique index against
//                        SELECT ... WHERE id = ?, the row read; finds per
//                        second;
//   find_name_<cache>    N finds of a random row's name on the non-unique
//                        index against SELECT ... WHERE name = ?; finds per
//                        second.
// The caches:
//   dflt  each side's defaults (the engine's per-file cache settings,
//         SQLite's default page cache);
//   eq2m  2 MiB on both sides (the engine: 1 MiB for the data file and
//         1 MiB for the index file; SQLite: cache_size=-2048);
//   mem   256 MiB of cache per file on both sides, so that every page stays
//         in memory.
// The find rows use the table the insert row of their cache filled last
// (filling one first, untimed, when there is none). Each row reports, per
// row of its timed part: allocs_per_row, heap allocations (the engine's
// operator new, SQLite's allocator); reads_per_row and writes_per_row, the
// process's read and write calls; wbytes_per_row, the bytes it handed to
// write calls; and syscalls_per_row, every system call of the thread, counted
// in an untimed pass after the timed part that repeats its work (the inserts
// into another new table, or up to CountedFinds more finds), since counting
// them slows each call (see process_costs.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/engine/cursor/sidebyside/process_costs.h"
#include "bench/engine/cursor/sidebyside/seeded_tables.h"
#include "bench/engine/cursor/sidebyside/side_by_side.h"
#include "engine/cursor/tableops/table_operations.h"

namespace vorlex::sidebyside {
namespace {

struct TCacheSize {
  const char* Tag;
  // Bytes of cache for the engine's data file and index file, and SQLite's
  // page cache in KiB; 0 keeps the side's default.
  std::int32_t EngineDataBytes;
  std::int32_t EngineIndexBytes;
  std::int32_t LiteKiB;
};

enum TCacheLevel { Defaults, Equal2M, InMemory };
constexpr TCacheSize CacheSizes[] = {
    {"dflt", 0, 0, 0}, {"eq2m", 1 << 20, 1 << 20, 2048}, {"mem", 256 << 20, 256 << 20, 256 << 10}};

// Field numbers and the secondary index slot of the engine's table.
enum TRandomField : std::uint16_t { rID = 1, rName };
constexpr std::uint8_t RandomByName = 1;

std::int64_t Rows(const benchmark::State& State) {
  return State.range(0);
}

// The ids 1 ... Rows in a fixed shuffled order.
std::vector<std::int32_t> ShuffledIds(std::int64_t Rows) {
  std::vector<std::int32_t> Ids(static_cast<std::size_t>(Rows));
  for (std::size_t I = 0; I < Ids.size(); ++I) Ids[I] = static_cast<std::int32_t>(I + 1);
  TDraws Draws;
  for (std::size_t I = Ids.size(); I > 1; --I) std::swap(Ids[I - 1], Ids[Draws.Next() % I]);
  return Ids;
}

// The name of the row with id Id (from 1).
std::vector<std::string> RowNames(std::int64_t Rows) {
  std::vector<std::string> Names;
  Names.reserve(static_cast<std::size_t>(Rows));
  for (std::int64_t I = 0; I < Rows; ++I) Names.push_back(SeededRow(I, Rows).Name);
  return Names;
}

// Finds of the counting pass of a find row, at most.
constexpr std::int64_t CountedFinds = 20000;

double PerRow(std::uint64_t Total, std::int64_t Rows) {
  return Rows > 0 ? static_cast<double>(Total) / static_cast<double>(Rows) : 0.0;
}

// The row's costs: Costs over the Done rows of the timed part, and Calls
// over the Counted rows of the counting pass.
void ReportCosts(benchmark::State& State, const TProcessCosts& Costs, std::int64_t Done,
                 const TSystemCallCount& Calls, std::int64_t Counted) {
  State.counters["allocs_per_row"] = PerRow(Costs.Allocations, Done);
  if (TSystemCallCount::Available())
    State.counters["syscalls_per_row"] = PerRow(Calls.Total(), Counted);
  State.counters["reads_per_row"] = PerRow(Costs.ReadCalls, Done);
  State.counters["writes_per_row"] = PerRow(Costs.WriteCalls, Done);
  State.counters["wbytes_per_row"] = PerRow(Costs.WrittenBytes, Done);
}

// Times FindRows(Rows) for each iteration, then counts the system calls of
// up to CountedFinds more finds in an untimed pass, and reports the row's
// finds and costs. Both sides' find rows measure through it.
template <typename TFindRows>
void MeasureFinds(benchmark::State& State, TFindRows FindRows) {
  TProcessCosts Costs;
  for (auto _ : State) {
    const TProcessCosts Before = ProcessCostsNow();
    FindRows(Rows(State));
    Costs += CostsBetween(Before, ProcessCostsNow());
  }
  const std::int64_t Counted = std::min(Rows(State), CountedFinds);
  TSystemCallCount Calls;
  if (TSystemCallCount::Available()) {
    Calls.Start();
    FindRows(Counted);
    Calls.Stop();
  }
  const std::int64_t Done = static_cast<std::int64_t>(State.iterations()) * Rows(State);
  State.SetItemsProcessed(Done);
  ReportCosts(State, Costs, Done, Calls, Counted);
}

// --- The engine's side ------------------------------------------------------------

// Puts the cache size's engine settings in place for as long as it lives.
class TEngineCacheScope {
 public:
  TEngineCacheScope(TDataEngine& AEngine, const TCacheSize& Size)
      : Engine(AEngine),
        Saved{Engine.TableSettings().MaxTableDataBufferSize,
              Engine.TableSettings().MaxTableDataBufferCount,
              Engine.TableSettings().MaxTableIndexBufferSize,
              Engine.TableSettings().MaxTableIndexBufferCount} {
    if (Size.EngineDataBytes > 0) {
      Engine.MutableTableSettings().MaxTableDataBufferSize = Size.EngineDataBytes;
      Engine.MutableTableSettings().MaxTableDataBufferCount = Size.EngineDataBytes;
    }
    if (Size.EngineIndexBytes > 0) {
      Engine.MutableTableSettings().MaxTableIndexBufferSize = Size.EngineIndexBytes;
      Engine.MutableTableSettings().MaxTableIndexBufferCount = Size.EngineIndexBytes;
    }
  }
  ~TEngineCacheScope() {
    Engine.MutableTableSettings().MaxTableDataBufferSize = Saved[0];
    Engine.MutableTableSettings().MaxTableDataBufferCount = Saved[1];
    Engine.MutableTableSettings().MaxTableIndexBufferSize = Saved[2];
    Engine.MutableTableSettings().MaxTableIndexBufferCount = Saved[3];
  }
  TEngineCacheScope(const TEngineCacheScope&) = delete;
  TEngineCacheScope& operator=(const TEngineCacheScope&) = delete;

 private:
  TDataEngine& Engine;
  std::int32_t Saved[4];
};

std::string EngineKey(TCacheLevel Level) {
  return std::string("random/") + CacheSizes[Level].Tag;
}

// A cursor on a new, empty table of the layout, kept for the cache level
// (the previous one closed).
TDataCursor& NewEngineTable(TCacheLevel Level) {
  static int Made = 0;
  if (TDataCursor* Old = EngineSide->Kept(EngineKey(Level))) EngineSide->Close(*Old);
  const TColumn Columns[] = {{"ID", VORLEX_TYPE_INT32, 0, 0},
                             {"Name", VORLEX_TYPE_ZSTRING, 0, NameSize}};
  const std::vector<TFieldDefinition> Fields = MakeFields(Columns);
  std::vector<TIndexDefinition> Indexes(IndexSlotCount);
  Indexes[PrimaryIndexSlot] = KeyIndex(Fields, "", rID, TKeyKind::Unique, TKeyCase::Sensitive);
  Indexes[RandomByName] =
      KeyIndex(Fields, "ByName", rName, TKeyKind::Duplicates, TKeyCase::Sensitive);
  const std::string Name = std::string("r") + CacheSizes[Level].Tag + std::to_string(++Made);
  EngineSide->CreateTable(Name, Fields, Indexes, 1);
  TDataCursor& Cursor = EngineSide->OpenTable(Name, PrimaryIndexSlot);
  EngineSide->Keep(EngineKey(Level), Cursor);
  return Cursor;
}

// Inserts every row in the shuffled order, each its own commit.
void EngineInsertAll(TDataCursor& Cursor, const std::vector<std::int32_t>& Order,
                     const std::vector<std::string>& Names, std::vector<std::uint8_t>& Buffer) {
  for (const std::int32_t ID : Order) {
    std::fill(Buffer.begin(), Buffer.end(), 0);
    Cursor.PutPhysicalField(rID, Buffer.data(), &ID, false);
    Cursor.PutPhysicalField(rName, Buffer.data(), Names[static_cast<std::size_t>(ID - 1)].c_str(),
                            false);
    Cursor.AppendRecord(Buffer.data());
  }
}

void EngineRandomInsert(benchmark::State& State, TCacheLevel Level) {
  const TEngineCacheScope Cache(EngineSide->Engine(), CacheSizes[Level]);
  const std::vector<std::int32_t> Order = ShuffledIds(Rows(State));
  const std::vector<std::string> Names = RowNames(Rows(State));
  TProcessCosts Costs;
  for (auto _ : State) {
    State.PauseTiming();
    TDataCursor& Cursor = NewEngineTable(Level);
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    const TProcessCosts Before = ProcessCostsNow();
    State.ResumeTiming();
    EngineInsertAll(Cursor, Order, Names, Buffer);
    State.PauseTiming();
    Costs += CostsBetween(Before, ProcessCostsNow());
    if (Cursor.GetRecordCount() != Rows(State)) State.SkipWithError("rows went missing");
    State.ResumeTiming();
  }
  TSystemCallCount Calls;
  if (TSystemCallCount::Available()) {
    TDataCursor& Cursor = NewEngineTable(Level);
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Calls.Start();
    EngineInsertAll(Cursor, Order, Names, Buffer);
    Calls.Stop();
  }
  const std::int64_t Done = static_cast<std::int64_t>(State.iterations()) * Rows(State);
  State.SetItemsProcessed(Done);
  ReportCosts(State, Costs, Done, Calls, Rows(State));
}

// The cursor on the table the level's insert row filled last; one is filled
// first when there is none.
TDataCursor& FilledEngineTable(TCacheLevel Level, std::int64_t Count) {
  if (TDataCursor* Kept = EngineSide->Kept(EngineKey(Level))) {
    if (Kept->GetRecordCount() == Count) return *Kept;
  }
  TDataCursor& Cursor = NewEngineTable(Level);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
  EngineInsertAll(Cursor, ShuffledIds(Count), RowNames(Count), Buffer);
  return Cursor;
}

enum class TFindBy { ID, Name };

void EngineFind(benchmark::State& State, TCacheLevel Level, TFindBy By) {
  const TEngineCacheScope Cache(EngineSide->Engine(), CacheSizes[Level]);
  const std::vector<std::string> Names = RowNames(Rows(State));
  TDataCursor& Cursor = FilledEngineTable(Level, Rows(State));
  Cursor.SetIndexPos(By == TFindBy::ID ? PrimaryIndexSlot : RandomByName);
  std::vector<std::uint8_t> Search(Cursor.GetRecordSize(), 0);
  std::vector<std::uint8_t> Result(Cursor.GetRecordSize(), 0);
  TDraws Draws;
  const auto FindRows = [&](std::int64_t Count) {
    for (std::int64_t I = 0; I < Count; ++I) {
      const auto ID = static_cast<std::int32_t>(1 + Draws.Next() % Rows(State));
      if (By == TFindBy::ID) {
        Cursor.PutPhysicalField(rID, Search.data(), &ID, false);
      } else {
        Cursor.PutPhysicalField(rName, Search.data(),
                                Names[static_cast<std::size_t>(ID - 1)].c_str(), false);
      }
      if (!Cursor.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, Result.data()))
        State.SkipWithError("a key was not found");
    }
  };
  MeasureFinds(State, FindRows);
  Cursor.SetIndexPos(PrimaryIndexSlot);
}

// --- SQLite's side ------------------------------------------------------------------

// The level's database (its page cache sized once).
sqlite3* LiteDb(TCacheLevel Level) {
  sqlite3* Db = LiteSide->Named(std::string("random_") + CacheSizes[Level].Tag);
  if (CacheSizes[Level].LiteKiB > 0) {
    TLiteSide::Exec(Db,
                    ("PRAGMA cache_size=-" + std::to_string(CacheSizes[Level].LiteKiB)).c_str());
  }
  return Db;
}

// The table the level's insert row filled last, and its row count.
struct TLiteTable {
  std::string Name;
  std::int64_t Rows = 0;
};
std::map<TCacheLevel, TLiteTable> LiteTables;

// A new, empty table of the layout in the level's database; answers its name.
std::string NewLiteTable(TCacheLevel Level) {
  static int Made = 0;
  sqlite3* Db = LiteDb(Level);
  std::string Name = "r";
  Name += std::to_string(++Made);
  TLiteSide::Exec(Db, ("CREATE TABLE " + Name + "(id INTEGER PRIMARY KEY, name TEXT)").c_str());
  TLiteSide::Exec(Db, ("CREATE INDEX " + Name + "_name ON " + Name + "(name)").c_str());
  LiteTables[Level] = {Name, 0};
  return Name;
}

// Inserts every row in the shuffled order, each in autocommit; false when
// an insert failed.
bool LiteInsertAll(sqlite3_stmt* Insert, const std::vector<std::int32_t>& Order,
                   const std::vector<std::string>& Names) {
  for (const std::int32_t ID : Order) {
    const std::string& Name = Names[static_cast<std::size_t>(ID - 1)];
    sqlite3_bind_int(Insert, 1, ID);
    sqlite3_bind_text(Insert, 2, Name.c_str(), static_cast<int>(Name.size()), SQLITE_STATIC);
    if (sqlite3_step(Insert) != SQLITE_DONE) return false;
    sqlite3_reset(Insert);
  }
  return true;
}

void LiteRandomInsert(benchmark::State& State, TCacheLevel Level) {
  sqlite3* Db = LiteDb(Level);
  const std::vector<std::int32_t> Order = ShuffledIds(Rows(State));
  const std::vector<std::string> Names = RowNames(Rows(State));
  TProcessCosts Costs;
  for (auto _ : State) {
    State.PauseTiming();
    const std::string Table = NewLiteTable(Level);
    sqlite3_stmt* Insert =
        TLiteSide::Prepare(Db, ("INSERT INTO " + Table + " VALUES(?, ?)").c_str());
    const TProcessCosts Before = ProcessCostsNow();
    State.ResumeTiming();
    const bool Inserted = LiteInsertAll(Insert, Order, Names);
    State.PauseTiming();
    Costs += CostsBetween(Before, ProcessCostsNow());
    sqlite3_finalize(Insert);
    if (!Inserted) State.SkipWithError("an insert failed");
    LiteTables[Level].Rows = Rows(State);
    State.ResumeTiming();
  }
  TSystemCallCount Calls;
  if (TSystemCallCount::Available()) {
    const std::string Table = NewLiteTable(Level);
    sqlite3_stmt* Insert =
        TLiteSide::Prepare(Db, ("INSERT INTO " + Table + " VALUES(?, ?)").c_str());
    Calls.Start();
    const bool Inserted = LiteInsertAll(Insert, Order, Names);
    Calls.Stop();
    sqlite3_finalize(Insert);
    if (!Inserted) State.SkipWithError("an insert failed");
    LiteTables[Level].Rows = Rows(State);
  }
  const std::int64_t Done = static_cast<std::int64_t>(State.iterations()) * Rows(State);
  State.SetItemsProcessed(Done);
  ReportCosts(State, Costs, Done, Calls, Rows(State));
}

// The table the level's insert row filled last; one is filled first when
// there is none.
std::string FilledLiteTable(TCacheLevel Level, std::int64_t Count) {
  const auto Found = LiteTables.find(Level);
  if (Found != LiteTables.end() && Found->second.Rows == Count) return Found->second.Name;
  const std::string Table = NewLiteTable(Level);
  sqlite3_stmt* Insert =
      TLiteSide::Prepare(LiteDb(Level), ("INSERT INTO " + Table + " VALUES(?, ?)").c_str());
  LiteInsertAll(Insert, ShuffledIds(Count), RowNames(Count));
  sqlite3_finalize(Insert);
  LiteTables[Level].Rows = Count;
  return Table;
}

void LiteFind(benchmark::State& State, TCacheLevel Level, TFindBy By) {
  const std::vector<std::string> Names = RowNames(Rows(State));
  const std::string Table = FilledLiteTable(Level, Rows(State));
  sqlite3_stmt* Select = TLiteSide::Prepare(
      LiteDb(Level),
      ("SELECT id, name FROM " + Table + (By == TFindBy::ID ? " WHERE id = ?" : " WHERE name = ?"))
          .c_str());
  TDraws Draws;
  const auto FindRows = [&](std::int64_t Count) {
    for (std::int64_t I = 0; I < Count; ++I) {
      const auto ID = static_cast<std::int32_t>(1 + Draws.Next() % Rows(State));
      if (By == TFindBy::ID) {
        sqlite3_bind_int(Select, 1, ID);
      } else {
        const std::string& Name = Names[static_cast<std::size_t>(ID - 1)];
        sqlite3_bind_text(Select, 1, Name.c_str(), static_cast<int>(Name.size()), SQLITE_STATIC);
      }
      if (sqlite3_step(Select) != SQLITE_ROW) State.SkipWithError("a key was not found");
      benchmark::DoNotOptimize(sqlite3_column_int(Select, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(Select, 1));
      sqlite3_reset(Select);
    }
  };
  MeasureFinds(State, FindRows);
  sqlite3_finalize(Select);
}

// --- The rows -----------------------------------------------------------------------

template <TCacheLevel Level>
void EngineInsertAt(benchmark::State& State) {
  EngineRandomInsert(State, Level);
}
template <TCacheLevel Level>
void LiteInsertAt(benchmark::State& State) {
  LiteRandomInsert(State, Level);
}
template <TCacheLevel Level, TFindBy By>
void EngineFindAt(benchmark::State& State) {
  EngineFind(State, Level, By);
}
template <TCacheLevel Level, TFindBy By>
void LiteFindAt(benchmark::State& State) {
  LiteFind(State, Level, By);
}

const TMoreRows RandomInsertRows{
    {"rand_insert_dflt", EngineInsertAt<Defaults>, LiteInsertAt<Defaults>},
    {"find_id_dflt", EngineFindAt<Defaults, TFindBy::ID>, LiteFindAt<Defaults, TFindBy::ID>},
    {"find_name_dflt", EngineFindAt<Defaults, TFindBy::Name>, LiteFindAt<Defaults, TFindBy::Name>},
    {"rand_insert_eq2m", EngineInsertAt<Equal2M>, LiteInsertAt<Equal2M>},
    {"find_id_eq2m", EngineFindAt<Equal2M, TFindBy::ID>, LiteFindAt<Equal2M, TFindBy::ID>},
    {"find_name_eq2m", EngineFindAt<Equal2M, TFindBy::Name>, LiteFindAt<Equal2M, TFindBy::Name>},
    {"rand_insert_mem", EngineInsertAt<InMemory>, LiteInsertAt<InMemory>},
    {"find_id_mem", EngineFindAt<InMemory, TFindBy::ID>, LiteFindAt<InMemory, TFindBy::ID>},
    {"find_name_mem", EngineFindAt<InMemory, TFindBy::Name>, LiteFindAt<InMemory, TFindBy::Name>},
};

}  // namespace
}  // namespace vorlex::sidebyside
