// Records per second through a cursor's bulk roads: saved to and loaded
// from table streams, exported to and imported from delimited text, and
// cached changes applied to their source table.
//
// VORLEX_BENCH_SMALL=1 runs only the small size (for CI).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/cursor/sidebyside/row_filling.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

// Times five bulk operations, each in its own benchmark with a fresh TBenchSide, so no tables are
// shared between them. Make creates a table and opens a cursor on it, Fill appends the rows and
// refreshes the cursor, and only then does the timed loop start. Loading and importing also need a
// Target table, emptied before each pass. Handled compares record counts with the expected number,
// and Rate turns rows and passes into records per second after the loop.
constexpr std::uint16_t fCode = 1;
constexpr std::uint16_t fName = 2;
constexpr std::uint16_t fPrice = 3;

// A fresh engine and database with tables of Code (unique index), Name
// and Price.
class TBenchSide {
 public:
  // Session is built from the address of Engine's engine, and members are initialised in
  // declaration order, so Engine must stay declared before Session.
  TBenchSide() : Session(&Engine.Engine()) {
    Database = std::make_unique<TDataDirectory>(&Session, "Bench", Engine.Path());
  }
  ~TBenchSide() {
    // The cursors were built on Database.get(), so they go before the directory. Session and then
    // Engine follow by reverse declaration order.
    Cursors.clear();
    Database.reset();
  }

  // The returned cursor is owned by Cursors and lives as long as this object. The reference stays
  // valid when a second table is made, because a growing vector moves only the unique_ptrs.
  TDataCursor& Make(const std::string& Name, bool Exclusive = false) {
    std::vector<TFieldDefinition> Fields(3);
    Fields[0].Name = "Code";
    Fields[0].DataType = VORLEX_TYPE_INT32;
    Fields[1].Name = "Name";
    Fields[1].DataType = VORLEX_TYPE_ZSTRING;
    Fields[1].Size = 20;
    Fields[2].Name = "Price";
    Fields[2].DataType = VORLEX_TYPE_FLOAT;
    // These point into Fields, so Fields must not grow after this.
    std::vector<TFieldDefinition*> Pointers;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      // Field numbers are one-based: i = 0 gives 1, which is fCode, and i = 2 gives 3, which is
      // fPrice.
      Fields[i].FieldNo = static_cast<std::uint16_t>(i + 1);
      Pointers.push_back(&Fields[i]);
    }
    const TTableErrorNames Names{"Bench", Name};
    VerifyFieldInformation(Names, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    Indexes[1].Name = "ByCode";
    Indexes[1].Unique = 1;
    Indexes[1].FieldNumbers[0] = fCode;
    // Slots starts out all null; only slots 0 and 1 and the full-text slot get a definition below.
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    for (int i = 0; i <= 1; ++i) Slots[static_cast<std::size_t>(i)] = &Indexes[i];
    Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
    VerifyIndexInformation(Names, 4096, Pointers, 1, Slots);
    const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
    // The new table is closed at once, and the cursor below opens it again by name.
    Database->CloseDataTable(Database->CreateDataTable(Name, {.IndexPageSize = 4096}, 3,
                                                       Stored.data(), 1, Indexes.data()));
    Cursors.push_back(std::make_unique<TDataCursor>(Database.get(), false));
    TDataCursor& Cursor = *Cursors.back();
    Cursor.SetTableName(Name);
    Cursor.Flags().Exclusive = Exclusive;
    Cursor.OpenCursor();
    return Cursor;
  }

  // Appends Rows records. The appends leave the cursor's record set as it
  // was, so the cursor is refreshed to see them: without it every road
  // below would read an empty table and time nothing.
  static void Fill(TDataCursor& Cursor, int Rows) {
    sidebyside::AppendRows(Cursor, Rows, [&](std::uint8_t* Buffer, std::int64_t I) {
      const auto Code = static_cast<std::int32_t>(I + 1);
      Cursor.PutField(fCode, Buffer, &Code, false, false);
      const std::string Name = "name " + std::to_string(Code);
      Cursor.PutField(fName, Buffer, Name.c_str(), false, false);
      const double Price = Code * 0.25;
      Cursor.PutField(fPrice, Buffer, &Price, false, false);
    });
    Cursor.ForceRefresh();
  }

  std::string Path() const { return Engine.Path(); }

 private:
  testing::TFreshEngine Engine;
  TDataSession Session;
  std::unique_ptr<TDataDirectory> Database;
  std::vector<std::unique_ptr<TDataCursor>> Cursors;
};

// False, with the benchmark marked failed, when a road handled Got records
// instead of Rows: a figure is only reported for the whole work.
bool Handled(benchmark::State& State, std::int64_t Got, int Rows, const char* What) {
  if (Got == Rows) return true;
  // SkipWithError marks the run but does not leave the caller, so each caller must return or break
  // on false. A short load would read "load handled 990 of 1000 records".
  State.SkipWithError((std::string(What) + " handled " + std::to_string(Got) + " of " +
                       std::to_string(Rows) + " records")
                          .c_str());
  return false;
}

// Call it after the loop, when the pass count is final. The kIsRate flag divides by the measured
// time: 1000 rows over 50 passes in 0.5 seconds gives 100,000 per second.
void Rate(benchmark::State& State, int Rows) {
  State.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(Rows) * static_cast<double>(State.iterations()),
                         benchmark::Counter::kIsRate);
}

void SaveToStream(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TBenchSide Side;
  TDataCursor& Source = Side.Make("Source");
  TBenchSide::Fill(Source, Rows);
  if (!Handled(State, Source.GetRecordCount(), Rows, "fill")) return;
  for (auto _ : State)
    benchmark::DoNotOptimize(TTableStreams(Source).SaveToStream(TStreamMode::Plain));
  Rate(State, Rows);
}

void LoadFromStream(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TBenchSide Side;
  TDataCursor& Source = Side.Make("Source");
  TBenchSide::Fill(Source, Rows);
  // Made once before the loop, so saving is no part of the load figure.
  const std::vector<std::uint8_t> Stream = TTableStreams(Source).SaveToStream(TStreamMode::Plain);
  TDataCursor& Target = Side.Make("Target", true);
  for (auto _ : State) {
    State.PauseTiming();
    // Every pass loads the same codes and ByCode is unique, so the table has to start empty.
    // Emptying it happens with the clock stopped.
    TTableMaintenance(Target).EmptyTable();
    State.ResumeTiming();
    TTableStreams(Target).LoadFromStream(Stream.data(), Stream.size(), TStreamMode::Plain);
  }
  // The table is emptied before each load, so this count is that of the last pass, not a sum.
  if (!Handled(State, Target.GetRecordCount(), Rows, "load")) return;
  Rate(State, Rows);
}

TTextFileOptions TextOptions() {
  TTextFileOptions Options;
  Options.FieldNames = {"Code", "Name", "Price"};
  return Options;
}

void ExportTable(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TBenchSide Side;
  TDataCursor& Source = Side.Make("Source");
  TBenchSide::Fill(Source, Rows);
  const std::string File = Side.Path() + "export.txt";
  for (auto _ : State) {
    if (!Handled(State, TTextImportExport(Source).ExportTable(File, TextOptions()), Rows, "export"))
      break;
  }
  Rate(State, Rows);
}

void ImportTable(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TBenchSide Side;
  TDataCursor& Source = Side.Make("Source");
  TBenchSide::Fill(Source, Rows);
  const std::string File = Side.Path() + "import.txt";
  // Writes the text that all passes import; a short file ends the run before anything is timed.
  if (!Handled(State, TTextImportExport(Source).ExportTable(File, TextOptions()), Rows, "export"))
    return;
  TDataCursor& Target = Side.Make("Target", true);
  for (auto _ : State) {
    State.PauseTiming();
    TTableMaintenance(Target).EmptyTable();
    State.ResumeTiming();
    if (!Handled(State, TTextImportExport(Target).ImportTable(File, TextOptions()), Rows, "import"))
      break;
  }
  Rate(State, Rows);
}

// Every cached record changed, then all changes applied to the source.
void ApplyCachedUpdates(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  TBenchSide Side;
  TDataCursor& Source = Side.Make("Source");
  TBenchSide::Fill(Source, Rows);
  // Sized for Source's records and reused for those of the cache.
  std::vector<std::uint8_t> Buffer(Source.GetRecordSize());
  for (auto _ : State) {
    State.PauseTiming();
    // Fetching the cache and editing its records stay off the clock; only the apply is measured.
    TDataCursor& Cache = TCachedUpdates(Source).GetCachedUpdatesCursor();
    Cache.SetToBegin();
    std::int64_t Changed = 0;
    // Any nonzero result ends the walk, so Changed is what shows whether all the rows were
    // reached.
    while (Cache.GetNextRecord(Buffer.data()) == 0) {
      ++Changed;
      Cache.GetCurrentRecord(Buffer.data(), true);
      double Price = 0;
      bool Null = false;
      Cache.GetField(fPrice, Buffer.data(), &Price, Null);
      // Adding to the price, not setting a constant, keeps every pass a real change: code 4 starts
      // at 1.00, then becomes 2.00 and 3.00.
      Price += 1;
      Cache.PutField(fPrice, Buffer.data(), &Price, false, false);
      Cache.ModifyRecord(Buffer.data());
    }
    State.ResumeTiming();
    if (!Handled(State, Changed, Rows, "cache")) break;
    TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Source);
  }
  Rate(State, Rows);
}

void Sizes(benchmark::internal::Benchmark* B) {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  B->Arg(1000);
  // The null test must come first, since a std::string cannot be built from null. Only the exact
  // value "1" drops the large size; "0" or "true" keeps it.
  if (Small == nullptr || std::string(Small) != "1") B->Arg(10000);
}

BENCHMARK(SaveToStream)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromStream)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportTable)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportTable)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyCachedUpdates)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
