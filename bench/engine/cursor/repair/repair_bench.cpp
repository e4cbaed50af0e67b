// What verify and repair cost: one verify and one repair (indexes rebuilt)
// of a table of 10,000 and of 100,000 records, each with a small memo BLOB,
// a unique index and a plain one. The table is filled once per size by a
// writer that stores records, BLOB chains and keys the way posting will;
// the counter "records_per_s" is records checked per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/stored_record.h"

namespace vorlex {
namespace {

// Times whole-table verification and repair on a freshly filled table. Each benchmark function
// hands its options to Measure, which builds a fixture of the requested size outside the timed
// loop and then runs the operation on it. The fixture creates the table, fills it through an
// exclusive cursor and closes that cursor, so that each run can take the table exclusively again.
constexpr std::uint16_t fNumber = 1;
constexpr std::uint16_t fGroup = 2;
constexpr std::uint16_t fMemo = 3;
constexpr std::size_t MemoSize = 200;

class TRepairBench {
 public:
  explicit TRepairBench(int Rows) {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    Create();
    Fill(Rows);
  }

  // The cursor gets its table name and the exclusive flag but is not opened here; RepairTable
  // takes it in that state. The result is true when the table was found sound.
  bool Run(const TRepairOptions& Options) {
    TDataCursor Cursor(FDatabase.get(), false);
    Cursor.SetTableName("Stock");
    Cursor.Flags().Exclusive = true;
    return TTableRepair(Cursor).RepairTable(Options);
  }

 private:
  void Create() {
    std::vector<TFieldDefinition> Fields = {
        testing::MakeField(fNumber, "Number", VORLEX_TYPE_INT32, 0, 0, 4, 25),
        testing::MakeField(fGroup, "Group", VORLEX_TYPE_INT32, 0, 0, 4, 30),
        testing::MakeField(fMemo, "Memo", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0, 8, 35)};
    std::vector<TFieldDefinition*> FieldPointers;
    for (TFieldDefinition& Field : Fields) FieldPointers.push_back(&Field);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[1].Name = "ByNumber";
    Indexes[1].Unique = 1;
    Indexes[1].FieldNumbers[0] = fNumber;
    Indexes[2].Name = "ByGroup";
    // Unique stays 0 from the empty initializer, which this index needs because group numbers
    // repeat.
    Indexes[2].FieldNumbers[0] = fGroup;
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    for (std::size_t i = 0; i < Slots.size(); ++i) Slots[i] = &Indexes[i];
    TDataCursor Creator(FDatabase.get(), false);
    Creator.SetTableName("Stock");
    Creator.Flags().Exclusive = true;
    // The 2 counts ByNumber and ByGroup; the primary and full text slots are passed along
    // uncounted.
    TTableMaintenance(Creator).CreateTable({.Table = {.IndexPageSize = 4096, .BlobBlockSize = 512}},
                                           static_cast<std::uint16_t>(FieldPointers.size()),
                                           FieldPointers.data(), 2, Slots);
  }

  // Builds each record from its parts instead of calling AppendRecord. The fields and the memo
  // must be in the image before the hash and the keys are made from it, and the record count has
  // to be raised by hand.
  void Fill(int Rows) {
    TDataCursor Writer(FDatabase.get(), false);
    Writer.SetTableName("Stock");
    Writer.Flags().Exclusive = true;
    Writer.OpenCursor();
    TDataTable& Table = *Writer.GetTable();
    const std::string Memo(MemoSize, 'm');
    for (std::int32_t Row = 0; Row < Rows; ++Row) {
      TRecord* Record = testing::TakeNewRecord(Writer);
      std::uint8_t* Image = Record->Bytes();
      // Scatters the numbers while keeping them unique for ByNumber: 7919 is prime and divides
      // neither 10,000 nor 100,000, so each value from 0 to Rows - 1 occurs once. With 10,000
      // rows, rows 0, 1 and 2 get 0, 7919 and 5838. A row count that is a multiple of 7919 would
      // give duplicates, and beyond about 271,000 rows the product overflows 32 bits.
      const std::int32_t Number = (Row * 7919) % Rows;
      // Gives 97 groups, so each ByGroup key has 103 or 104 records at 10,000 rows.
      const std::int32_t Group = Row % 97;
      Writer.PutPhysicalField(fNumber, Image, &Number, false);
      Writer.PutPhysicalField(fGroup, Image, &Group, false);
      testing::StoreBlobValue(Writer, fMemo, Image, Memo);
      testing::StoreHashAndKeys(Writer, *Record);
      Writer.Records().PutRecord(Record);
      Table.IncRecordCount();
    }
    Writer.CloseCursor(false);
  }

  // Declared in order of dependence: the database uses the session and the session uses the
  // engine, so destruction in reverse order takes down each user first.
  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
};

void Measure(benchmark::State& State, const TRepairOptions& Options) {
  const int Rows = static_cast<int>(State.range(0));
  TRepairBench Bench(Rows);
  for (auto _ : State) {
    // Any result but sound counts as an error, in repair runs too, since the filled table is meant
    // to be intact.
    if (!Bench.Run(Options)) State.SkipWithError("the table was not found sound");
  }
  State.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(Rows) * static_cast<double>(State.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_Verify(benchmark::State& State) {
  Measure(State, {});
}
void BM_RepairRebuildingIndexes(benchmark::State& State) {
  Measure(State, {.Mode = TRepairMode::Repair, .ForceIndexRebuild = true});
}

// A fixed single iteration keeps the library from calling the function again with growing counts,
// which would refill the table each time.
BENCHMARK(BM_Verify)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RepairRebuildingIndexes)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace vorlex
