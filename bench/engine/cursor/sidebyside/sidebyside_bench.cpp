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
//   insert_autocommit AppendRecord, one post each, into an empty table with
//                     the same indexes, against a prepared INSERT in
//                     autocommit; inserts per second;
//   insert_bulk       the same inside one transaction (START TRANSACTION ...
//                     COMMIT against BEGIN ... COMMIT); inserts per second.
// The other files of the benchmark add their rows (index_build_rows.cpp:
// building a secondary index; random_insert_rows.cpp: inserts in random
// order and finds by unique and non-unique key at three cache sizes).
#include <algorithm>
#include <memory>
#include <vector>

#include "bench/engine/cursor/sidebyside/heap_counter.h"
#include "bench/engine/cursor/sidebyside/process_costs.h"
#include "bench/engine/cursor/sidebyside/seeded_tables.h"
#include "bench/engine/cursor/sidebyside/side_by_side.h"

namespace vorlex::sidebyside {

std::unique_ptr<TEngineSide> EngineSide;
std::unique_ptr<TLiteSide> LiteSide;

namespace {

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

// --- insert_autocommit, insert_bulk ------------------------------------------------------

enum class TInsertUnit { EachPost, OneTransaction };

void EngineInsert(benchmark::State& State, TInsertUnit Unit) {
  TDataCursor& Cursor = EngineSide->OpenEmpty();
  std::int64_t I = 0;
  if (Unit == TInsertUnit::OneTransaction) EngineSide->Database().StartTransaction(false);
  for (auto _ : State) {
    std::vector<std::uint8_t> Buffer = TEngineSide::Record(Cursor, SeededRow(I++, Rows(State)));
    Cursor.AppendRecord(Buffer.data());
  }
  if (Unit == TInsertUnit::OneTransaction) EngineSide->Database().CommitTransaction();
  State.SetItemsProcessed(State.iterations());
}

void LiteInsert(benchmark::State& State, TInsertUnit Unit) {
  sqlite3* Db = LiteSide->Db(Rows(State));
  const std::string Table = LiteSide->MakeEmpty(Rows(State));
  sqlite3_stmt* Insert =
      TLiteSide::Prepare(Db, ("INSERT INTO " + Table + " VALUES(?, ?, ?, ?, ?)").c_str());
  std::int64_t I = 0;
  if (Unit == TInsertUnit::OneTransaction) TLiteSide::Exec(Db, "BEGIN");
  for (auto _ : State) {
    const TSeededRow R = SeededRow(I++, Rows(State));
    sqlite3_bind_int(Insert, 1, R.ID);
    sqlite3_bind_text(Insert, 2, R.Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(Insert, 3, R.Num);
    sqlite3_bind_double(Insert, 4, R.Amount);
    sqlite3_bind_double(Insert, 5, R.Stamp);
    if (sqlite3_step(Insert) != SQLITE_DONE) State.SkipWithError("an insert failed");
    sqlite3_reset(Insert);
  }
  if (Unit == TInsertUnit::OneTransaction) TLiteSide::Exec(Db, "COMMIT");
  sqlite3_finalize(Insert);
  State.SetItemsProcessed(State.iterations());
}

void EngineInsertEach(benchmark::State& State) {
  EngineInsert(State, TInsertUnit::EachPost);
}
void LiteInsertEach(benchmark::State& State) {
  LiteInsert(State, TInsertUnit::EachPost);
}
void EngineInsertBulk(benchmark::State& State) {
  EngineInsert(State, TInsertUnit::OneTransaction);
}
void LiteInsertBulk(benchmark::State& State) {
  LiteInsert(State, TInsertUnit::OneTransaction);
}

const std::vector<TRow> Comparison = {
    {"find_unique_key", EngineFindUniqueKey, LiteFindUniqueKey},
    {"range_1pct", EngineRange1, LiteRange1},
    {"range_10pct", EngineRange10, LiteRange10},
    {"record_number", EngineRecordNumber, LiteRecordNumber},
    {"insert_autocommit", EngineInsertEach, LiteInsertEach},
    {"insert_bulk", EngineInsertBulk, LiteInsertBulk},
};

}  // namespace
}  // namespace vorlex::sidebyside

int main(int Argc, char** Argv) {
  using namespace vorlex::sidebyside;
  CountLiteAllocations();
  // Opens the counters and measures a snapshot's own cost before any row
  // is timed.
  ProcessCostsNow();
  EngineSide = std::make_unique<TEngineSide>();
  LiteSide = std::make_unique<TLiteSide>(EngineSide->Path());
  const int Result = RunSideBySide(Comparison, Argc, Argv);
  LiteSide.reset();
  EngineSide.reset();
  return Result;
}
