// This engine beside SQLite 3 over the same seeded rows, one row of the
// comparison per operation (see side_by_side.h for the harness and its
// options, seeded_tables.h for the rows):
//   find_unique_key   Find on the unique primary key against a prepared
//                     SELECT ... WHERE id = ?; finds per second;
//   range_1pct,       SetRange over 1 % (10 %) of the rows of the indexed
//   range_10pct       integer, then every record read, against an indexed
//                     BETWEEN stepped to its end; records per second;
//   record_number     SetToRecordNumber n and the record read, against
//                     ORDER BY id LIMIT 1 OFFSET n; jumps per second.
// The insert rows and the index build row join when the engine posts
// records and builds indexes.
#include <algorithm>
#include <memory>
#include <vector>

#include "bench/engine/cursor/sidebyside/seeded_tables.h"
#include "bench/engine/cursor/sidebyside/side_by_side.h"

namespace vorlex::sidebyside {
namespace {

std::unique_ptr<TEngineSide> EngineSide;
std::unique_ptr<TLiteSide> LiteSide;

std::int64_t Rows(const benchmark::State& State) {
  return State.range(0);
}

// --- find_unique_key ----------------------------------------------------------------

void EngineFindUniqueKey(benchmark::State& State) {
  TDataCursor& Cursor = EngineSide->Open(Rows(State), PrimaryIndexSlot);
  std::vector<std::uint8_t> Search = TEngineSide::Record(Cursor, SeededRow(0, Rows(State)));
  std::vector<std::uint8_t> Result(Cursor.GetRecordSize());
  TDraws Draws;
  for (auto _ : State) {
    const auto ID = static_cast<std::int32_t>(1 + Draws.Next() % Rows(State));
    Cursor.PutPhysicalField(fID, Search.data(), &ID, false);
    if (!Cursor.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, Result.data()))
      State.SkipWithError("a key was not found");
  }
  State.SetItemsProcessed(State.iterations());
}

void LiteFindUniqueKey(benchmark::State& State) {
  sqlite3_stmt* Select = TLiteSide::Prepare(
      LiteSide->Db(Rows(State)), "SELECT id, name, num, amount, stamp FROM t WHERE id = ?");
  TDraws Draws;
  for (auto _ : State) {
    sqlite3_bind_int(Select, 1, static_cast<int>(1 + Draws.Next() % Rows(State)));
    if (sqlite3_step(Select) != SQLITE_ROW) State.SkipWithError("a key was not found");
    TLiteSide::ReadRow(Select);
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
  State.SetItemsProcessed(State.iterations());
}

// --- range_1pct, range_10pct -------------------------------------------------------------

void EngineRange(benchmark::State& State, std::int64_t Percent) {
  TDataCursor& Cursor = EngineSide->Open(Rows(State), ByNum);
  const std::int64_t Width = std::max<std::int64_t>(1, Rows(State) * Percent / 100);
  std::vector<std::uint8_t> Low = TEngineSide::Record(Cursor, SeededRow(0, Rows(State)));
  std::vector<std::uint8_t> High = Low;
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  TDraws Draws;
  std::int64_t Read = 0;
  for (auto _ : State) {
    const auto First = static_cast<std::int32_t>(Draws.Next() % (Rows(State) - Width + 1));
    const auto Last = static_cast<std::int32_t>(First + Width - 1);
    Cursor.PutPhysicalField(fNum, Low.data(), &First, false);
    Cursor.PutPhysicalField(fNum, High.data(), &Last, false);
    Cursor.SetRange(TSearchData::Record, Low.data(), 0, High.data(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) ++Read;
  }
  if (Read != static_cast<std::int64_t>(State.iterations()) * Width)
    State.SkipWithError("a range did not hold its rows");
  State.SetItemsProcessed(Read);
}

void LiteRange(benchmark::State& State, std::int64_t Percent) {
  sqlite3_stmt* Select =
      TLiteSide::Prepare(LiteSide->Db(Rows(State)),
                         "SELECT id, name, num, amount, stamp FROM t WHERE num BETWEEN ? AND ?");
  const std::int64_t Width = std::max<std::int64_t>(1, Rows(State) * Percent / 100);
  TDraws Draws;
  std::int64_t Read = 0;
  for (auto _ : State) {
    const auto First = static_cast<int>(Draws.Next() % (Rows(State) - Width + 1));
    sqlite3_bind_int(Select, 1, First);
    sqlite3_bind_int(Select, 2, static_cast<int>(First + Width - 1));
    while (sqlite3_step(Select) == SQLITE_ROW) {
      TLiteSide::ReadRow(Select);
      ++Read;
    }
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
  State.SetItemsProcessed(Read);
}

void EngineRange1(benchmark::State& State) {
  EngineRange(State, 1);
}
void LiteRange1(benchmark::State& State) {
  LiteRange(State, 1);
}
void EngineRange10(benchmark::State& State) {
  EngineRange(State, 10);
}
void LiteRange10(benchmark::State& State) {
  LiteRange(State, 10);
}

// --- record_number ----------------------------------------------------------------------

void EngineRecordNumber(benchmark::State& State) {
  TDataCursor& Cursor = EngineSide->Open(Rows(State), PrimaryIndexSlot);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  TDraws Draws;
  for (auto _ : State) {
    const auto N = static_cast<std::int32_t>(1 + Draws.Next() % Rows(State));
    if (!Cursor.SetToRecordNumber(N) || Cursor.GetCurrentRecord(Buffer.data()) != 0)
      State.SkipWithError("a record number was not reached");
  }
  State.SetItemsProcessed(State.iterations());
}

void LiteRecordNumber(benchmark::State& State) {
  sqlite3_stmt* Select =
      TLiteSide::Prepare(LiteSide->Db(Rows(State)),
                         "SELECT id, name, num, amount, stamp FROM t ORDER BY id LIMIT 1 OFFSET ?");
  TDraws Draws;
  for (auto _ : State) {
    sqlite3_bind_int(Select, 1, static_cast<int>(Draws.Next() % Rows(State)));
    if (sqlite3_step(Select) != SQLITE_ROW) State.SkipWithError("an offset was not reached");
    TLiteSide::ReadRow(Select);
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
  State.SetItemsProcessed(State.iterations());
}

const std::vector<TRow> Comparison = {
    {"find_unique_key", EngineFindUniqueKey, LiteFindUniqueKey},
    {"range_1pct", EngineRange1, LiteRange1},
    {"range_10pct", EngineRange10, LiteRange10},
    {"record_number", EngineRecordNumber, LiteRecordNumber},
};

}  // namespace
}  // namespace vorlex::sidebyside

int main(int Argc, char** Argv) {
  using namespace vorlex::sidebyside;
  EngineSide = std::make_unique<TEngineSide>();
  LiteSide = std::make_unique<TLiteSide>(EngineSide->Path());
  const int Result = RunSideBySide(Comparison, Argc, Argv);
  LiteSide.reset();
  EngineSide.reset();
  return Result;
}
