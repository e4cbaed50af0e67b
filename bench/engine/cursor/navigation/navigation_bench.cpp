// What moving through a table costs: next and prior records per second in
// the order of a secondary index and in physical order, on cached pages and
// right after another process changed the table; and record and table lock
// and unlock pairs per second on a shared table.
//
// The cached walks run beside SQLite stepping a prepared SELECT over the
// same rows (ORDER BY the indexed column, and in rowid order); the counter
// "time_vs_sqlite" is this engine's time per record divided by SQLite's.
// The walks after a change have no SQLite counterpart: a reader stepping a
// statement holds its snapshot (or blocks the writer), so another process's
// commit never shows in the middle of its walk.
//
// The other process is real: a forked child with its own engine, session and
// database that rewrites one record under the table write lock whenever the
// parent asks through a pipe. The round trip is outside the measured time;
// the measure is the read that finds the table changed and refreshes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/page.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

constexpr int Rows = 10000;
constexpr int CodeSize = 8;
constexpr std::uint16_t fCode = 1;
constexpr std::uint16_t fNumber = 2;
constexpr std::uint8_t ByCode = 1;
// The indexes a stored record has keys in.
constexpr std::array<std::uint8_t, 2> KeyedIndexes = {PrimaryIndexSlot, ByCode};

// The code of row I: a permutation of the row numbers, so that index order
// and physical order differ.
std::string CodeOf(int I) {
  char Text[CodeSize + 1];
  std::snprintf(Text, sizeof Text, "%08d",
                static_cast<int>((static_cast<std::int64_t>(I) * 7919) % Rows));
  return Text;
}

// Stores a live record (Code, Number) in the next free slot with its keys in
// the automatic primary index and in "ByCode", the way posting will. The
// caller holds the write lock.
void StoreRecord(TDataCursor& Writer, const std::string& Code, std::int32_t Number) {
  TRecord* Record = nullptr;
  Writer.Records().GetNextFreeRecord(Record);
  const std::int32_t Slot = Record->Number;
  Writer.Records().ClearRecord(Record->Bytes());
  Record->SetStatus(RecordStatusLive);
  Record->SetID(Writer.Records().GetNextRecordID());
  Writer.PutPhysicalField(fCode, Record->Bytes(), Code.c_str(), false);
  Writer.PutPhysicalField(fNumber, Record->Bytes(), &Number, false);
  Record->SetOriginalNumber(Slot);
  std::array<std::vector<char>, 2> Keys;
  for (std::uint8_t Position : KeyedIndexes) {
    Keys[Position].resize(MaxKeyBufferSize);
    Writer.InternalSetIndexPos(Position);
    Writer.GetKeyValues(Record->Bytes(), Keys[Position].data());
  }
  Writer.Records().PutRecord(Record);
  for (std::uint8_t Position : KeyedIndexes) {
    Writer.InternalSetIndexPos(Position);
    Writer.AddIndexKey(Keys[Position].data(), Slot);
  }
  Writer.GetTable()->IncRecordCount();
}

// Announces the changes through the header stamps and lets the table go.
void Publish(TDataTable& Table) {
  Table.UpdateHeaderStamps(true, true, false);
  Table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
  Table.WriteUnlockTable();
}

// Rewrites the Number field of slot 1 (no key changes) and publishes it.
void BumpFirstRecord(TDataCursor& Writer, std::int32_t Value) {
  TDataTable& Table = *Writer.GetTable();
  Table.WriteLockTable();
  TRecord* Record = nullptr;
  if (Writer.Records().GetRecord(1, false, 0, Record, true)) {
    Writer.PutPhysicalField(fNumber, Record->Bytes(), &Value, false);
    Record->Modified = true;
    Writer.Records().PutRecord(Record);
  }
  Publish(Table);
}

// Table "t" in a fresh database: Code string of 8 with a unique index over
// it, Number integer; Rows records.
class TVorlexSide {
 public:
  TVorlexSide() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    const std::vector<TFieldDefinition> Fields = {
        testing::MakeField(fCode, "Code", VORLEX_TYPE_ZSTRING, 0, CodeSize, CodeSize + 1,
                           RecordHeaderSize),
        testing::MakeField(fNumber, "Number", VORLEX_TYPE_INT32, 0, 0, 4,
                           RecordHeaderSize + CodeSize + 2)};
    const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[ByCode].Name = "ByCode";
    Indexes[ByCode].Unique = 1;
    Indexes[ByCode].KeySize = CodeSize + 2;
    Indexes[ByCode].FieldCount = 1;
    Indexes[ByCode].FieldNumbers[0] = fCode;
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    FDatabase->CloseDataTable(FDatabase->CreateDataTable(
        "t", {.Description = "Bench", .IndexPageSize = 4096},
        static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 1, Indexes.data()));
    TDataCursor& Writer = Open();
    Writer.GetTable()->WriteLockTable();
    for (int I = 0; I < Rows; ++I) StoreRecord(Writer, CodeOf(I), I);
    Publish(*Writer.GetTable());
    // Closed again, so that a benchmark may open the table exclusively.
    Writer.CloseCursor(false);
    FCursors.clear();
  }
  ~TVorlexSide() {
    FCursors.clear();
    FDatabase.reset();
    FSession.reset();
  }
  TVorlexSide(const TVorlexSide&) = delete;
  TVorlexSide& operator=(const TVorlexSide&) = delete;

  // A cursor on "t", owned here; an exclusive one takes no locks and does
  // no change detection against other processes.
  TDataCursor& Open(bool Exclusive = false) {
    FCursors.push_back(std::make_unique<TDataCursor>(FDatabase.get(), false));
    FCursors.back()->SetTableName("t");
    FCursors.back()->Flags().Exclusive = Exclusive;
    FCursors.back()->OpenCursor();
    return *FCursors.back();
  }
  std::string Path() const { return FEngine.Path(); }

 private:
  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::vector<std::unique_ptr<TDataCursor>> FCursors;
};

// The writing process: forked with an engine, session and database of its
// own on the same directory; every byte the parent sends is one change,
// answered with a byte once it is published.
class TOtherWriter {
 public:
  explicit TOtherWriter(const std::string& Where) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe(FToChild) != 0 || ::pipe(FToParent) != 0) return;
    FChild = ::fork();
    if (FChild == 0) {
      ::close(FToChild[1]);
      ::close(FToParent[0]);
      int Status = 1;
      try {
        Serve(Where);
        Status = 0;
      } catch (...) {
      }
      ::_exit(Status);
    }
    ::close(FToChild[0]);
    ::close(FToParent[1]);
  }
  ~TOtherWriter() {
    ::close(FToChild[1]);
    ::close(FToParent[0]);
    if (FChild > 0) ::waitpid(FChild, nullptr, 0);
  }
  TOtherWriter(const TOtherWriter&) = delete;
  TOtherWriter& operator=(const TOtherWriter&) = delete;

  // One change, published before this returns; false when the child is gone.
  bool Change() {
    char C = 'c';
    return ::write(FToChild[1], &C, 1) == 1 && ::read(FToParent[0], &C, 1) == 1;
  }

 private:
  void Serve(const std::string& Where) {
    TScopedDataEngine Engine;
    testing::PrepareTestEngine(Engine.Engine());
    TDataSession Session(&Engine.Engine());
    TDataDirectory Database(&Session, "Other", Where);
    TDataCursor Writer(&Database, false);
    Writer.SetTableName("t");
    Writer.OpenCursor();
    std::int32_t Value = 0;
    char C = 0;
    while (::read(FToChild[0], &C, 1) == 1) {
      BumpFirstRecord(Writer, ++Value);
      if (::write(FToParent[1], &C, 1) != 1) break;
    }
  }

  int FToChild[2] = {-1, -1};
  int FToParent[2] = {-1, -1};
  pid_t FChild = -1;
};

// The same rows in SQLite, with an index over Code.
class TSQLiteSide {
 public:
  explicit TSQLiteSide(const std::string& Where) {
    sqlite3_open((Where + "peer.db").c_str(), &FDb);
    Exec("PRAGMA journal_mode=OFF");
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE t(Code TEXT, Number INTEGER)");
    Exec("CREATE UNIQUE INDEX ByCode ON t(Code)");
    Exec("BEGIN");
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?)", -1, &Insert, nullptr);
    for (int I = 0; I < Rows; ++I) {
      const std::string Code = CodeOf(I);
      sqlite3_bind_text(Insert, 1, Code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(Insert, 2, I);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    Exec("COMMIT");
  }
  ~TSQLiteSide() { sqlite3_close(FDb); }
  TSQLiteSide(const TSQLiteSide&) = delete;
  TSQLiteSide& operator=(const TSQLiteSide&) = delete;

  // Nanoseconds per row of Steps rows stepped through the SELECT that walks
  // like the cursor (restarted at the end), each row's columns read.
  double NanosecondsPerRow(bool ByIndex, bool Backward, std::int64_t Steps) {
    const std::string Sql = std::string("SELECT Code, Number FROM t ORDER BY ") +
                            (ByIndex ? "Code" : "rowid") + (Backward ? " DESC" : "");
    sqlite3_stmt* Select = nullptr;
    sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &Select, nullptr);
    std::int64_t Sum = 0;
    const auto Start = std::chrono::steady_clock::now();
    for (std::int64_t I = 0; I < Steps; ++I) {
      if (sqlite3_step(Select) != SQLITE_ROW) {
        sqlite3_reset(Select);
        sqlite3_step(Select);
      }
      Sum += sqlite3_column_bytes(Select, 0) + sqlite3_column_int(Select, 1);
    }
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    benchmark::DoNotOptimize(Sum);
    sqlite3_finalize(Select);
    return std::chrono::duration<double, std::nano>(Elapsed).count() / static_cast<double>(Steps);
  }

 private:
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }
  sqlite3* FDb = nullptr;
};

std::uint8_t PositionOf(const benchmark::State& State) {
  return State.range(0) != 0 ? ByCode : PhysicalOrderPosition;
}
bool BackwardOf(const benchmark::State& State) {
  return State.range(1) != 0;
}

// One step of the walk, turning round at the end of the set.
void Step(TDataCursor& Cursor, std::uint8_t* Buffer, bool Backward) {
  if (Backward) {
    if (Cursor.GetPriorRecord(Buffer) != 0) {
      Cursor.SetToEnd();
      Cursor.GetPriorRecord(Buffer);
    }
  } else if (Cursor.GetNextRecord(Buffer) != 0) {
    Cursor.SetToBegin();
    Cursor.GetNextRecord(Buffer);
  }
}

void BM_WalkCached(benchmark::State& State) {
  TVorlexSide Side;
  TDataCursor& Cursor = Side.Open(State.range(2) != 0);
  Cursor.SetIndexPos(PositionOf(State));
  const bool Backward = BackwardOf(State);
  Backward ? Cursor.SetToEnd() : Cursor.SetToBegin();
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  std::int64_t Steps = 0;
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    Step(Cursor, Buffer.data(), Backward);
    ++Steps;
  }
  const double Ours =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count() /
      static_cast<double>(Steps);
  State.SetItemsProcessed(Steps);
  TSQLiteSide Peer(Side.Path());
  const double Theirs = Peer.NanosecondsPerRow(State.range(0) != 0, Backward, Steps);
  State.counters["sqlite_ns"] = Theirs;
  State.counters["time_vs_sqlite"] = Ours / Theirs;
}
BENCHMARK(BM_WalkCached)
    ->ArgNames({"by_index", "prior", "exclusive"})
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}})
    ->MinTime(0.1);

void BM_WalkAfterOtherProcessChange(benchmark::State& State) {
  TVorlexSide Side;
  TDataCursor& Cursor = Side.Open();
  Cursor.SetIndexPos(PositionOf(State));
  const bool Backward = BackwardOf(State);
  Backward ? Cursor.SetToEnd() : Cursor.SetToBegin();
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  TOtherWriter Other(Side.Path());
  for (auto _ : State) {
    State.PauseTiming();
    if (!Other.Change()) {
      State.SkipWithError("the writing process is gone");
      break;
    }
    State.ResumeTiming();
    Step(Cursor, Buffer.data(), Backward);
  }
  State.SetItemsProcessed(State.iterations());
}
// Fixed counts: after a change a physical-order cursor may read every record
// again to rebuild its view of the table, far slower than an index step.
BENCHMARK(BM_WalkAfterOtherProcessChange)
    ->ArgNames({"by_index", "prior"})
    ->ArgsProduct({{1}, {0, 1}})
    ->Iterations(2000);
BENCHMARK(BM_WalkAfterOtherProcessChange)
    ->ArgNames({"by_index", "prior"})
    ->ArgsProduct({{0}, {0, 1}})
    ->Iterations(10);

// Lock and unlock pairs on a shared cursor: of record 1, or (table = 1) of
// the whole table.
void BM_LockUnlock(benchmark::State& State) {
  TVorlexSide Side;
  TDataCursor& Cursor = Side.Open();
  Cursor.SetIndexPos(PhysicalOrderPosition);
  Cursor.SetToBegin();
  Cursor.GetNextRecord(nullptr);
  const bool WholeTable = State.range(0) != 0;
  for (auto _ : State) {
    if (WholeTable) {
      Cursor.LockTable();
      Cursor.UnlockTable();
    } else {
      Cursor.LockRecord(1);
      Cursor.UnlockRecord(1);
    }
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_LockUnlock)->ArgName("table")->Arg(0)->Arg(1)->MinTime(0.1);

}  // namespace
}  // namespace vorlex
