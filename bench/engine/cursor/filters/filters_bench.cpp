// What judging records by scan costs: records judged per second when a
// filter is activated on a table no index serves (a comparison, a three-way
// AND, a partial string comparison, LIKE with a leading wildcard and a
// 100-item IN), beside SQLite counting the rows of the same WHERE on an
// unindexed table in the same run. The counter "time_vs_sqlite" is this
// engine's time per record divided by SQLite's; "allocs_per_record" counts
// heap allocations during the activation (a replaced operator new) divided
// by the records judged. The data cache is sized to hold the table; both
// sides are timed by the wall clock.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"

namespace {
// Raised by the operator new below and read before and after each activation. Relaxed order is
// enough, since the counter guards no other data.
std::atomic<std::int64_t> Allocations{0};
}  // namespace

// Counting replacements of the global allocation functions; they pair malloc
// with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t Size) {
  // Array new is counted too, as its default form calls this function. Direct malloc calls are
  // not.
  Allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so an empty request takes one
  // byte.
  if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
  throw std::bad_alloc();
}
void operator delete(void* Block) noexcept {
  std::free(Block);
}
// The compiler may call this form when it knows the size, so it must release blocks the same way
// as the one above.
void operator delete(void* Block, std::size_t) noexcept {
  std::free(Block);
}

namespace vorlex {
namespace {

constexpr int Rows = 20000;
constexpr int NameSize = 20;
// These numbers follow the column order of the SQLite table, whose parameters 1 to 4 take the same
// values.
constexpr std::uint16_t fName = 1;
constexpr std::uint16_t fQty = 2;
constexpr std::uint16_t fPrice = 3;
constexpr std::uint16_t fCode = 4;

// Three of the eight names start with "Sm" and two contain "mit", which fixes how many rows the
// string filters select.
const char* const Surnames[] = {"Smith",   "Jones",  "Smythe", "Brown",
                                "Nasmith", "Taylor", "Smart",  "Wilson"};

struct TRow {
  std::string Name;
  std::int32_t Qty;
  double Price;
  std::int32_t Code;
};

// Computes a row from its number alone, so both sides hold identical data without sharing it. Row
// 100 is "Nasmith3" (100 % 8 = 4, 100 % 97 = 3), Qty 100 (3700 % 200), Price 30.0 and Code 1. Over
// 20,000 rows each Qty from 0 to 199 occurs exactly 100 times.
TRow RowOf(int I) {
  return {std::string(Surnames[I % 8]) + std::to_string(I % 97), (I * 37) % 200,
          ((I * 13) % 1000) / 10.0, I % 11};
}

class TVorlexSide {
 public:
  TVorlexSide() {
    // A data cache that holds the whole table, as SQLite's holds its rows:
    // the scans judge cached records on both sides.
    Engine.Engine().MutableTableSettings().MaxTableDataBufferSize = 16 * 1024 * 1024;
    // The limits are set on the engine before the session and table exist, so the table is created
    // and opened under them.
    Engine.Engine().MutableTableSettings().MaxTableDataBufferCount = 2 * Rows;
    Session = std::make_unique<TDataSession>(&Engine.Engine());
    Database = std::make_unique<TDataDirectory>(Session.get(), "Bench", Engine.Path());
    // Each field takes one byte more than its data length: 21 + 1 for Name, 4 + 1 for Qty, 8 + 1
    // for Price. A change of type or size must move every offset after it.
    const int NameAt = RecordHeaderSize;
    const int QtyAt = NameAt + NameSize + 2;
    const int PriceAt = QtyAt + 5;
    const int CodeAt = PriceAt + 9;
    const std::vector<TFieldDefinition> Fields = {
        testing::MakeField(fName, "Name", VORLEX_TYPE_ZSTRING, 0, NameSize, NameSize + 1, NameAt),
        testing::MakeField(fQty, "Qty", VORLEX_TYPE_INT32, 0, 0, 4, QtyAt),
        testing::MakeField(fPrice, "Price", VORLEX_TYPE_FLOAT, 0, 0, 8, PriceAt),
        testing::MakeField(fCode, "Code", VORLEX_TYPE_INT32, 0, 0, 4, CodeAt)};
    // The pointers refer to the elements of Fields, which must stay alive and unresized until the
    // table is created.
    const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    // The index count is 0: no field gets a secondary index that could answer a filter in place of
    // the scan.
    Database->CloseDataTable(Database->CreateDataTable(
        "t", {.Description = "Bench", .IndexPageSize = 4096},
        static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 0, Indexes.data()));
    Cursor = std::make_unique<TDataCursor>(Database.get(), false);
    Cursor->SetTableName("t");
    Cursor->OpenCursor();
    TDataTable& Table = *Cursor->GetTable();
    // One write lock covers the whole load and is released only after the flush.
    Table.WriteLockTable();
    std::vector<char> Key(MaxKeyBufferSize);
    for (int I = 0; I < Rows; ++I) {
      const TRow Row = RowOf(I);
      TRecord* Record = nullptr;
      Cursor->Records().GetNextFreeRecord(Record);
      const std::int32_t Slot = Record->Number;
      // Clearing comes before the status, ID and fields, which are all written into these same
      // bytes.
      Cursor->Records().ClearRecord(Record->Bytes());
      Record->SetStatus(RecordStatusLive);
      Record->SetID(Cursor->Records().GetNextRecordID());
      Cursor->PutPhysicalField(fName, Record->Bytes(), Row.Name.c_str(), false);
      Cursor->PutPhysicalField(fQty, Record->Bytes(), &Row.Qty, false);
      Cursor->PutPhysicalField(fPrice, Record->Bytes(), &Row.Price, false);
      Cursor->PutPhysicalField(fCode, Record->Bytes(), &Row.Code, false);
      Record->SetOriginalNumber(Slot);
      // The key is read from the record's bytes, so the ID and fields must be in place by now. One
      // buffer of the maximum key size serves every row.
      Cursor->GetKeyValues(Record->Bytes(), Key.data());
      Cursor->Records().PutRecord(Record);
      Cursor->AddIndexKey(Key.data(), Slot);
      Table.IncRecordCount();
    }
    // The header stamps are updated before the flush, which is told to write both the data and the
    // index header.
    Table.UpdateHeaderStamps(true, true, false);
    Table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Table.WriteUnlockTable();
    // The cursor was opened on an empty table and the rows were added beneath it, so it is
    // refreshed before any filter uses it.
    Cursor->ForceRefresh();
  }
  ~TVorlexSide() {
    // The cursor goes before its directory, and the directory before its session. Engine, declared
    // first, is destroyed last.
    Cursor.reset();
    Database.reset();
    Session.reset();
  }
  TVorlexSide(const TVorlexSide&) = delete;
  TVorlexSide& operator=(const TVorlexSide&) = delete;

  testing::TFreshEngine Engine;
  std::unique_ptr<TDataSession> Session;
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TDataCursor> Cursor;
};

class TSQLiteSide {
 public:
  TSQLiteSide() {
    sqlite3_open(":memory:", &Db);
    // SQLite's LIKE ignores the case of ASCII letters by default; this makes it compare them
    // exactly.
    Exec("PRAGMA case_sensitive_like=ON");
    Exec("CREATE TABLE t(Name TEXT, Qty INTEGER, Price REAL, Code INTEGER)");
    // A single transaction spares the cost of a commit for each inserted row.
    Exec("BEGIN");
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &Insert, nullptr);
    for (int I = 0; I < Rows; ++I) {
      const TRow Row = RowOf(I);
      // SQLITE_TRANSIENT makes SQLite copy the text, since Row is gone at the end of each pass.
      sqlite3_bind_text(Insert, 1, Row.Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(Insert, 2, Row.Qty);
      sqlite3_bind_double(Insert, 3, Row.Price);
      sqlite3_bind_int(Insert, 4, Row.Code);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    Exec("COMMIT");
  }
  ~TSQLiteSide() { sqlite3_close(Db); }
  TSQLiteSide(const TSQLiteSide&) = delete;
  TSQLiteSide& operator=(const TSQLiteSide&) = delete;

  // Nanoseconds per row of counting the WHERE's rows, and the count.
  double NanosecondsPerRow(const std::string& Where, std::int64_t& Count) {
    sqlite3_stmt* Select = nullptr;
    sqlite3_prepare_v2(Db, ("SELECT count(*) FROM t WHERE " + Where).c_str(), -1, &Select, nullptr);
    // The average over 20 runs covers 400,000 rows. Preparing and finalising the statement fall
    // outside the timed span.
    constexpr int Repeats = 20;
    const auto Start = std::chrono::steady_clock::now();
    for (int R = 0; R < Repeats; ++R) {
      // count(*) returns exactly one row, so a single step performs the whole scan; the reset lets
      // the next pass run it again.
      sqlite3_step(Select);
      Count = sqlite3_column_int64(Select, 0);
      sqlite3_reset(Select);
    }
    const std::chrono::duration<double, std::nano> Elapsed =
        std::chrono::steady_clock::now() - Start;
    sqlite3_finalize(Select);
    return Elapsed.count() / (static_cast<double>(Repeats) * Rows);
  }

 private:
  void Exec(const char* Sql) { sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr); }
  sqlite3* Db = nullptr;
};

// Built on the first call and then shared by all the benchmarks, so the load is paid once and
// before any timed loop.
TVorlexSide& Vorlex() {
  static TVorlexSide Side;
  return Side;
}
TSQLiteSide& SQLite() {
  static TSQLiteSide Side;
  return Side;
}

std::string InList() {
  std::string Items;
  // Yields 1, 4, 7 up to 298. Qty stays below 200, so only the 67 items up to 199 can match, which
  // is 6,700 rows.
  for (int I = 0; I < 100; ++I) Items += (I > 0 ? ", " : "") + std::to_string(I * 3 + 1);
  return "(" + Items + ")";
}

// Times repeated activations of one filter, then has SQLite count the rows of Where. The two texts
// must select the same rows, or the ratio compares different work.
void JudgeByScan(benchmark::State& State, const std::string& Filter, const std::string& Where) {
  TDataCursor& Cursor = *Vorlex().Cursor;
  // Added once before the loop, so that only the activation is timed.
  TFilter* Handle = Cursor.AddFilter({.Text = Filter});
  std::int64_t Allocated = 0;
  std::int64_t Scans = 0;
  for (auto _ : State) {
    const std::int64_t Before = Allocations.load(std::memory_order_relaxed);
    Cursor.ActivateFilter(Handle);
    Allocated += Allocations.load(std::memory_order_relaxed) - Before;
    ++Scans;
  }
  // Read while the filter is still active, since dropping it would lift the selection. The handle
  // must be dropped because the cursor is shared with the later benchmarks.
  const std::int64_t Selected = Cursor.GetRecordCount();
  Cursor.DropFilter(Handle);
  std::int64_t LiteCount = 0;
  const double LiteNs = SQLite().NanosecondsPerRow(Where, LiteCount);
  State.SetItemsProcessed(Scans * Rows);
  State.counters["selected"] = static_cast<double>(Selected);
  // Reported beside "selected" so that a difference between the two filters' results shows up in
  // the output.
  State.counters["sqlite_selected"] = static_cast<double>(LiteCount);
  // The lower bound of 1 avoids dividing by zero if no iteration ran.
  State.counters["allocs_per_record"] =
      static_cast<double>(Allocated) / static_cast<double>(std::max<std::int64_t>(1, Scans * Rows));
  State.counters["sqlite_ns_per_row"] = LiteNs;
  // The value is the seconds SQLite would need for the same rows. kIsRate divides it by the
  // measured time and kInvert turns the result over: 200,000 rows at 50 ns make 0.01 s, so a
  // measured 0.02 s gives 2. Below 1 means this engine is faster.
  State.counters["time_vs_sqlite"] =
      benchmark::Counter(static_cast<double>(Scans * Rows) * LiteNs * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Comparison(benchmark::State& State) {
  JudgeByScan(State, "Qty > 5", "Qty > 5");
}
void BM_ThreeWayAnd(benchmark::State& State) {
  const std::string Where = "Qty > 5 AND Price < 50.0 AND Code <> 7";
  JudgeByScan(State, Where, Where);
}
void BM_PartialString(benchmark::State& State) {
  // The same prefix test in each side's syntax: a trailing * in an equality here, LIKE with % in
  // SQLite. 7,500 of the rows have such a name.
  JudgeByScan(State, "Name = 'Sm*'", "Name LIKE 'Sm%'");
}
void BM_LikeInfix(benchmark::State& State) {
  // The leading wildcard rules out a prefix test, so the text must be searched within each name.
  // "Smith" and "Nasmith" match, 5,000 rows.
  JudgeByScan(State, "Name LIKE '%mit%'", "Name LIKE '%mit%'");
}
void BM_InHundred(benchmark::State& State) {
  JudgeByScan(State, "Qty IN " + InList(), "Qty IN " + InList());
}

// UseRealTime also makes the rate behind "time_vs_sqlite" use wall time, as SQLite's figure does;
// by default it would use CPU time.
BENCHMARK(BM_Comparison)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreeWayAnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartialString)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LikeInfix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InHundred)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorlex
