// Inserts and lookups per second on the B-tree of a secondary index: keys of
// a 20-character string field with their record-ID suffix, on 4096-byte
// pages of a table opened exclusively (no lock-file traffic). Inserts grow
// one tree across the iterations; lookups find random present keys in a
// tree of 100,000 keys.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

constexpr int CodeSize = 20;
// In a key the code takes bytes 0 to 21: a leading byte, then 20 characters and one more byte. The
// record number follows from byte 22.
constexpr int FieldBytes = CodeSize + 2;

class TBTreeBench {
 public:
  // Engine, session, directory, table and cursor are built in that order, each needing the one
  // before. The constructor body can use FEngine because members are initialised before it runs,
  // wherever they are declared.
  TBTreeBench() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    const TFieldDefinition Code = testing::MakeField(1, "Code", 1, 0, CodeSize, CodeSize + 1, 25);
    const std::array<const TFieldDefinition*, 1> Pointers = {&Code};
    std::array<TIndexDefinition, 32> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[1].Name = "ByCode";
    // 22 + 4 = 26 bytes, the length of the strings that Key() returns; the two must change
    // together.
    Indexes[1].KeySize = FieldBytes + 4;
    Indexes[1].Compression = CompressFull;
    Indexes[1].FieldCount = 1;
    Indexes[1].FieldNumbers[0] = 1;
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    // The counts passed are one field and one index: ByCode alone, without the primary and
    // full-text slots. The new table is closed at once so that it can be reopened exclusively.
    FDatabase->CloseDataTable(
        FDatabase->CreateDataTable("t", {}, 1, Pointers.data(), 1, Indexes.data()));
    Table = FDatabase->OpenDataTable("t", "t", {.Exclusive = true});
    Cursor = std::make_unique<TDataCursor>(Table);
    // Slot 1 is ByCode, so the benchmarks' AddIndexKey and FindIndexKey calls work on that index.
    Cursor->SetIndexPos(1);
  }
  ~TBTreeBench() {
    // Cursor is declared before FDatabase, so left to itself it would be destroyed after it; the
    // explicit resets release the cursor, then the table, directory and session.
    Cursor.reset();
    FDatabase->CloseDataTable(Table, {.Discard = true});
    FDatabase.reset();
    FSession.reset();
  }
  TBTreeBench(const TBTreeBench&) = delete;
  TBTreeBench& operator=(const TBTreeBench&) = delete;

  // The key of a pseudo-random code for record Record.
  static std::string Key(std::uint32_t Seed, std::int32_t Record) {
    // Zero filling matters: only bytes 1 to 12 get letters, so bytes 13 to 21 stay zero as
    // padding.
    std::string K(FieldBytes + 4, '\0');
    K[0] = 1;
    // Seeding per call makes the key depend on its arguments alone, so a record's key is the same
    // in every run.
    std::mt19937 Random(Seed);
    for (int i = 1; i <= 12; ++i)
      K[static_cast<std::size_t>(i)] = static_cast<char>('a' + Random() % 26);
    // High byte first, so that comparing bytes orders the numbers correctly: record 258 gives 0,
    // 0, 1, 2.
    for (int i = 0; i < 4; ++i)
      K[static_cast<std::size_t>(FieldBytes + i)] =
          static_cast<char>(static_cast<std::uint32_t>(Record) >> (24 - 8 * i));
    return K;
  }

  TDataTable* Table = nullptr;
  std::unique_ptr<TDataCursor> Cursor;

 private:
  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
};

void BM_InsertKeys(benchmark::State& State) {
  TBTreeBench Bench;
  std::int32_t Record = 0;
  for (auto _ : State) {
    ++Record;
    // Seeding the generator and building the string stay outside the measured time.
    State.PauseTiming();
    const std::string Key = TBTreeBench::Key(static_cast<std::uint32_t>(Record), Record);
    State.ResumeTiming();
    Bench.Cursor->AddIndexKey(Key.data(), Record);
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_InsertKeys);

void BM_FindKeys(benchmark::State& State) {
  TBTreeBench Bench;
  constexpr std::int32_t Keys = 100000;
  std::vector<std::string> Present;
  Present.reserve(Keys);
  for (std::int32_t Record = 1; Record <= Keys; ++Record) {
    Present.push_back(TBTreeBench::Key(static_cast<std::uint32_t>(Record), Record));
    Bench.Cursor->AddIndexKey(Present.back().data(), Record);
    // Only index keys are added here, no records, so the table's count is raised by hand to match.
    Bench.Table->IncRecordCount();
  }
  // A fixed seed repeats the same sequence of lookups in every run.
  std::mt19937 Random(1);
  for (auto _ : State) {
    const std::string& Key = Present[Random() % Present.size()];
    benchmark::DoNotOptimize(Bench.Cursor->FindIndexKey(Key.data(), false, false));
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FindKeys);

}  // namespace
}  // namespace vorlex
