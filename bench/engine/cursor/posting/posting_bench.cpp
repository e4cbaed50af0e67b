// What posting costs: inserts, updates and deletes per second through a
// cursor on a table with a unique and a plain secondary index, each post
// its own write (table write lock, record lock, flush) or all of them
// inside one transaction, and the system calls one post makes, counted at
// the operating-system layer.
//
// Beside each, SQLite runs the same change through a prepared INSERT,
// UPDATE or DELETE on a table with the same two indexes, in autocommit mode
// or in one transaction, with synchronous=OFF; "time_vs_sqlite" is this
// engine's time per post divided by SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

constexpr std::uint16_t fCode = 1;
constexpr std::uint16_t fName = 2;
constexpr std::uint16_t fCount = 3;
// Posts of one measured batch; the table starts with as many rows.
constexpr int Batch = 500;

enum class TKind { Insert = 0, Update = 1, Delete = 2 };

// The engine side: a fresh engine, session and database with "Posts".
class TVorlexSide {
 public:
  TVorlexSide() : Session(&Engine.Engine()) {
    Database = std::make_unique<TDataDirectory>(&Session, "Bench", Engine.Path());
    std::vector<TFieldDefinition> Fields(3);
    Fields[0].Name = "Code";
    Fields[0].DataType = VORLEX_TYPE_INT32;
    Fields[1].Name = "Name";
    Fields[1].DataType = VORLEX_TYPE_ZSTRING;
    Fields[1].Size = 12;
    Fields[2].Name = "Count";
    Fields[2].DataType = VORLEX_TYPE_INT32;
    std::vector<TFieldDefinition*> Pointers;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      Fields[i].FieldNo = static_cast<std::uint16_t>(i + 1);
      Pointers.push_back(&Fields[i]);
    }
    const TTableErrorNames Names{"Bench", "Posts"};
    VerifyFieldInformation(Names, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    Indexes[1].Name = "ByCode";
    Indexes[1].Unique = 1;
    Indexes[1].FieldNumbers[0] = fCode;
    Indexes[2].Name = "ByName";
    Indexes[2].FieldNumbers[0] = fName;
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    for (int i = 0; i <= 2; ++i) Slots[static_cast<std::size_t>(i)] = &Indexes[i];
    Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
    VerifyIndexInformation(Names, 4096, Pointers, 2, Slots);
    const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
    Database->CloseDataTable(Database->CreateDataTable("Posts", {.IndexPageSize = 4096}, 3,
                                                       Stored.data(), 2, Indexes.data()));
    Cursor = std::make_unique<TDataCursor>(Database.get(), false);
    Cursor->SetTableName("Posts");
    Cursor->OpenCursor();
    Cursor->SetIndexName("ByCode");
    Buffer.resize(Cursor->GetRecordSize());
  }
  ~TVorlexSide() {
    Cursor.reset();
    Database.reset();
  }

  void Insert(std::int32_t Code) {
    Cursor->InitRecord(Buffer.data());
    Cursor->PutField(fCode, Buffer.data(), &Code, false, false);
    // Built by append: GCC 12 warns wrongly on "n" + a string at -O3.
    const std::string Name = std::string(1, 'n').append(std::to_string(Code));
    Cursor->PutField(fName, Buffer.data(), Name.c_str(), false, false);
    Cursor->AppendRecord(Buffer.data());
  }
  // Updates or deletes the first record by code.
  void Change(TKind Kind) {
    Cursor->SetToBegin();
    Cursor->GetNextRecord(Buffer.data());
    if (Kind == TKind::Delete) {
      Cursor->DeleteRecord(Buffer.data());
      return;
    }
    Cursor->GetCurrentRecord(Buffer.data(), true);
    std::int32_t Count = 0;
    bool Null = false;
    Cursor->GetField(fCount, Buffer.data(), &Count, Null);
    ++Count;
    Cursor->PutField(fCount, Buffer.data(), &Count, false, false);
    Cursor->ModifyRecord(Buffer.data());
  }
  void Start() { Database->StartTransaction(false); }
  void Commit() { Database->CommitTransaction(); }
  std::string Path() const { return Engine.Path(); }

 private:
  testing::TFreshEngine Engine;
  TDataSession Session;
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TDataCursor> Cursor;
  std::vector<std::uint8_t> Buffer;
};

// SQLite with the same table, indexes and statements.
class TSQLiteSide {
 public:
  explicit TSQLiteSide(const std::string& Where) {
    sqlite3_open((Where + "peer.db").c_str(), &Db);
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE t(code INTEGER, name TEXT, count INTEGER)");
    Exec("CREATE UNIQUE INDEX by_code ON t(code)");
    Exec("CREATE INDEX by_name ON t(name)");
    sqlite3_prepare_v2(Db, "INSERT INTO t(code, name, count) VALUES(?, ?, 0)", -1, &InsertRow,
                       nullptr);
    sqlite3_prepare_v2(Db, "UPDATE t SET count = count + 1 WHERE code = (SELECT MIN(code) FROM t)",
                       -1, &UpdateRow, nullptr);
    sqlite3_prepare_v2(Db, "DELETE FROM t WHERE code = (SELECT MIN(code) FROM t)", -1, &DeleteRow,
                       nullptr);
  }
  ~TSQLiteSide() {
    sqlite3_finalize(InsertRow);
    sqlite3_finalize(UpdateRow);
    sqlite3_finalize(DeleteRow);
    sqlite3_close(Db);
  }
  void Insert(std::int32_t Code) {
    sqlite3_bind_int(InsertRow, 1, Code);
    // Built by append: GCC 12 warns wrongly on "n" + a string at -O3.
    const std::string Name = std::string(1, 'n').append(std::to_string(Code));
    sqlite3_bind_text(InsertRow, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
    Run(InsertRow);
  }
  void Change(TKind Kind) { Run(Kind == TKind::Delete ? DeleteRow : UpdateRow); }
  void Start() { Exec("BEGIN"); }
  void Commit() { Exec("COMMIT"); }

 private:
  void Exec(const char* Sql) { sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr); }
  static void Run(sqlite3_stmt* Statement) {
    sqlite3_step(Statement);
    sqlite3_reset(Statement);
  }
  sqlite3* Db = nullptr;
  sqlite3_stmt* InsertRow = nullptr;
  sqlite3_stmt* UpdateRow = nullptr;
  sqlite3_stmt* DeleteRow = nullptr;
};

// Batch rows for the updates and deletes of the next batch to change.
template <class TSide>
void Prepare(TSide& Side, std::int32_t& NextCode) {
  for (int i = 0; i < Batch; ++i) Side.Insert(NextCode++);
}

// One measured batch of Kind on Side; nanoseconds per post.
template <class TSide>
double TimeBatch(TSide& Side, TKind Kind, bool InTransaction, std::int32_t& NextCode) {
  const auto Begin = std::chrono::steady_clock::now();
  if (InTransaction) Side.Start();
  for (int i = 0; i < Batch; ++i) {
    if (Kind == TKind::Insert)
      Side.Insert(NextCode++);
    else
      Side.Change(Kind);
  }
  if (InTransaction) Side.Commit();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Begin)
             .count() /
         Batch;
}

void BM_Post(benchmark::State& State) {
  const auto Kind = static_cast<TKind>(State.range(0));
  const bool InTransaction = State.range(1) != 0;
  TVorlexSide Ours;
  TSQLiteSide Theirs(Ours.Path());
  std::int32_t OurCode = 1, TheirCode = 1;
  double OurTime = 0, TheirTime = 0;
  std::uint64_t Calls = 0;
  std::int64_t Batches = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Prepare(Ours, OurCode);
    const std::uint64_t CallsBefore = OSFailureInjection::CallsChecked();
    State.ResumeTiming();
    const double Ns = TimeBatch(Ours, Kind, InTransaction, OurCode);
    State.PauseTiming();
    Calls += OSFailureInjection::CallsChecked() - CallsBefore;
    OurTime += Ns;
    Prepare(Theirs, TheirCode);
    TheirTime += TimeBatch(Theirs, Kind, InTransaction, TheirCode);
    ++Batches;
    State.ResumeTiming();
  }
  State.SetItemsProcessed(Batches * Batch);
  State.counters["posts_per_s"] = 1e9 / (OurTime / static_cast<double>(Batches));
  State.counters["syscalls_per_post"] =
      static_cast<double>(Calls) / static_cast<double>(Batches * Batch);
  State.counters["sqlite_ns"] = TheirTime / static_cast<double>(Batches);
  State.counters["time_vs_sqlite"] = OurTime / TheirTime;
}
BENCHMARK(BM_Post)
    ->ArgNames({"kind", "transaction"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
