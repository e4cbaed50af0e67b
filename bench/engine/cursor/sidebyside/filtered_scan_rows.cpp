// Filtered scans of this engine beside SQLite 3 over the same seeded rows
// (see seeded_tables.h; num is a permutation of 0 ... rows - 1 with an index
// on both sides, name has a case-insensitive index, amount none). Each
// condition runs as a filter activated on a cursor against the same WHERE in
// SQLite, twice: counted (the filter's record count against SELECT count(*))
// and iterated (every selected record read against stepping SELECT *).
//   sel_0_5pct    num below 0.5 % of the rows: few records, filter keys;
//   sel_30pct     num below 30 % of the rows;
//   and_indexed   num below 30 % AND an unindexed amount condition;
//   or_unindexed  num below 1 % OR an unindexed amount condition;
//   prefix        names beginning with two letters, without regard to case
//                 (the engine's "name = 'ab*'", SQLite's LIKE 'ab%').
// Rates are filters (queries) per second when counted and records per
// second when iterated. The engine's rows also report data_reads and
// index_reads, the reads of the table's data and index files per query:
// where they are not 0 the rate is that of file reads, not of filtering.
//
// Each side runs with its default caches unless --engine-cache=KiB (or
// VORLEX_SIDEBYSIDE_ENGINE_CACHE) gives the engine's data and index file
// caches that many KiB each, and SQLite's page cache twice as many: the
// engine's defaults hold 32 KiB of records and 64 KiB of index pages,
// SQLite's about 2 MiB, which decides the rows whose records or index
// leaves outgrow the smaller cache.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/cursor/sidebyside/seeded_tables.h"
#include "bench/engine/cursor/sidebyside/side_by_side.h"

namespace vorlex::sidebyside {

// This executable's own two sides (the harness declares them).
std::unique_ptr<TEngineSide> EngineSide;
std::unique_ptr<TLiteSide> LiteSide;

namespace {

// KiB of each engine table file's cache for data and index pages (SQLite:
// the sum), 0 for each side's defaults.
std::int32_t CacheKiB = 0;

// Takes --engine-cache=KiB out of argv (over VORLEX_SIDEBYSIDE_ENGINE_CACHE).
std::int32_t TakeCacheOption(int& Argc, char** Argv) {
  std::int32_t KiB = 0;
  if (const char* Value = std::getenv("VORLEX_SIDEBYSIDE_ENGINE_CACHE")) KiB = std::atoi(Value);
  int Kept = 1;
  for (int i = 1; i < Argc; ++i) {
    const std::string Arg = Argv[i];
    if (Arg.rfind("--engine-cache=", 0) == 0)
      KiB = std::atoi(Arg.c_str() + 15);
    else
      Argv[Kept++] = Argv[i];
  }
  Argc = Kept;
  return std::max(KiB, 0);
}

// One condition in both dialects for a table of Rows rows.
struct TCondition {
  std::string Engine;
  std::string Lite;
};

enum class TShape : std::uint8_t { Selective, Broad, AndIndexed, OrUnindexed, Prefix };

TCondition ConditionFor(TShape Shape, std::int64_t Rows) {
  const std::string Half = std::to_string(Rows / 200);
  const std::string Thirty = std::to_string(Rows * 3 / 10);
  const std::string One = std::to_string(Rows / 100);
  // amount is row index x 1.25: this keeps about half of the rows.
  const std::string Amount = std::to_string(Rows * 1.25 / 2);
  switch (Shape) {
    case TShape::Selective:
      return {"Num < " + Half, "num < " + Half};
    case TShape::Broad:
      return {"Num < " + Thirty, "num < " + Thirty};
    case TShape::AndIndexed:
      return {"Num < " + Thirty + " AND Amount > " + Amount,
              "num < " + Thirty + " AND amount > " + Amount};
    case TShape::OrUnindexed:
      return {"Num < " + One + " OR Amount < 100", "num < " + One + " OR amount < 100"};
    default:
      return {"Name = 'ab*'", "name LIKE 'ab%'"};
  }
}

enum class TUse : std::uint8_t { Count, Iterate };

// Records the condition selected per query, so that both sides can be seen
// to select the same records.
void ReportMatched(benchmark::State& State, std::int64_t Matched, std::int64_t Queries) {
  State.counters["matched"] =
      Queries > 0 ? static_cast<double>(Matched) / static_cast<double>(Queries) : 0;
}

void EngineFiltered(benchmark::State& State, TShape Shape, TUse Use) {
  const std::int64_t Rows = State.range(0);
  TDataCursor& Cursor = EngineSide->Open(Rows, PrimaryIndexSlot);
  const TCondition Condition = ConditionFor(Shape, Rows);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  std::int64_t Items = 0;
  std::int64_t Matched = 0;
  std::int64_t Queries = 0;
  const TDataTable& Table = *Cursor.GetTable();
  const std::uint32_t DataReadsBefore = Table.GetDataReads();
  const std::uint32_t IndexReadsBefore = Table.GetIndexReads();
  for (auto _ : State) {
    TFilter* Filter = Cursor.AddFilter({.Text = Condition.Engine}, {}, {.CaseInsensitive = true});
    Cursor.ActivateFilter(Filter);
    if (Use == TUse::Count) {
      Matched += Cursor.GetRecordCount();
      ++Items;
    } else {
      Cursor.SetToBegin();
      while (Cursor.GetNextRecord(Buffer.data()) == 0) ++Items;
      Matched = Items;
    }
    ++Queries;
    Cursor.DropFilter(Filter);
  }
  State.SetItemsProcessed(Items);
  ReportMatched(State, Matched, Queries);
  // The file reads behind the rate: data and index file reads per query.
  const auto PerQuery = [&](std::uint32_t Reads) {
    return Queries > 0 ? static_cast<double>(Reads) / static_cast<double>(Queries) : 0;
  };
  State.counters["data_reads"] = PerQuery(Table.GetDataReads() - DataReadsBefore);
  State.counters["index_reads"] = PerQuery(Table.GetIndexReads() - IndexReadsBefore);
}

void LiteFiltered(benchmark::State& State, TShape Shape, TUse Use) {
  const std::int64_t Rows = State.range(0);
  const TCondition Condition = ConditionFor(Shape, Rows);
  const std::string Sql =
      (Use == TUse::Count ? "SELECT count(*) FROM t WHERE "
                          : "SELECT id, name, num, amount, stamp FROM t WHERE ") +
      Condition.Lite;
  sqlite3* Db = LiteSide->Db(Rows);
  if (CacheKiB > 0) {
    std::string Pragma = "PRAGMA cache_size=-";
    Pragma += std::to_string(2 * CacheKiB);
    sqlite3_exec(Db, Pragma.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* Select = TLiteSide::Prepare(Db, Sql.c_str());
  std::int64_t Items = 0;
  std::int64_t Matched = 0;
  std::int64_t Queries = 0;
  for (auto _ : State) {
    while (sqlite3_step(Select) == SQLITE_ROW) {
      if (Use == TUse::Iterate) {
        TLiteSide::ReadRow(Select);
        ++Items;
        ++Matched;
      } else {
        Matched += sqlite3_column_int64(Select, 0);
      }
    }
    if (Use == TUse::Count) ++Items;
    ++Queries;
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
  State.SetItemsProcessed(Items);
  ReportMatched(State, Matched, Queries);
}

template <TShape Shape, TUse Use>
void Engine(benchmark::State& State) {
  EngineFiltered(State, Shape, Use);
}
template <TShape Shape, TUse Use>
void Lite(benchmark::State& State) {
  LiteFiltered(State, Shape, Use);
}

template <TShape Shape, TUse Use>
TRow RowOf(const char* Name) {
  return {Name, Engine<Shape, Use>, Lite<Shape, Use>};
}

const std::vector<TRow> Comparison = {
    RowOf<TShape::Selective, TUse::Count>("sel_0_5pct_count"),
    RowOf<TShape::Selective, TUse::Iterate>("sel_0_5pct_iterate"),
    RowOf<TShape::Broad, TUse::Count>("sel_30pct_count"),
    RowOf<TShape::Broad, TUse::Iterate>("sel_30pct_iterate"),
    RowOf<TShape::AndIndexed, TUse::Count>("and_indexed_count"),
    RowOf<TShape::AndIndexed, TUse::Iterate>("and_indexed_iterate"),
    RowOf<TShape::OrUnindexed, TUse::Count>("or_unindexed_count"),
    RowOf<TShape::OrUnindexed, TUse::Iterate>("or_unindexed_iterate"),
    RowOf<TShape::Prefix, TUse::Count>("prefix_count"),
    RowOf<TShape::Prefix, TUse::Iterate>("prefix_iterate"),
};

}  // namespace
}  // namespace vorlex::sidebyside

int main(int Argc, char** Argv) {
  using namespace vorlex::sidebyside;
  CacheKiB = TakeCacheOption(Argc, Argv);
  EngineSide = std::make_unique<TEngineSide>();
  if (CacheKiB > 0) {
    vorlex::TDataEngine& Engine = EngineSide->Engine();
    Engine.MutableTableSettings().MaxTableDataBufferSize =
        Engine.MutableTableSettings().MaxTableDataBufferCount = CacheKiB * 1024;
    Engine.MutableTableSettings().MaxTableIndexBufferSize =
        Engine.MutableTableSettings().MaxTableIndexBufferCount = CacheKiB * 1024;
  }
  LiteSide = std::make_unique<TLiteSide>(EngineSide->Path());
  const int Result = RunSideBySide(Comparison, Argc, Argv);
  LiteSide.reset();
  EngineSide.reset();
  return Result;
}
