// What BLOB values cost: values of 4 KB, 256 KB and 1 MB written and read per
// second through a cursor, stored plainly and compressed (zlib level 6).
//
// A write replaces the value of one record's BLOB the way a post does: the
// value opened for writing and replaced, under the table write lock a new
// signature, the chain rewritten over its old blocks, the block number put
// back into the record and the files flushed. A read opens the field of the
// record image (its blocks cached after the first read), copies the whole
// value out and frees it. SQLite runs the same in the same process:
// "UPDATE ... SET v = ? WHERE rowid = 1" in autocommit (journal off,
// synchronous off) and "SELECT v ... WHERE rowid = 1" with the blob copied
// out. The counter "time_vs_sqlite" is this engine's time per value divided
// by SQLite's. SQLite does not compress: beside the compressed field it
// stores the same bytes plainly.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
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

namespace vorlex {
namespace {

constexpr std::uint16_t fID = 1;
constexpr std::uint16_t fPlain = 2;
constexpr std::uint16_t fPacked = 3;
constexpr std::uint8_t PackedLevel = 6;

// Bytes that compress about as well as office documents do: words from a
// small vocabulary picked by a simple generator, now and then a digit run.
std::vector<char> Value(std::size_t N, std::uint32_t Seed) {
  static const char* const Words[] = {"project ", "meeting ", "review ", "hours ", "client ",
                                      "design ",  "notes ",   "travel ", "call ",  "report "};
  std::vector<char> Bytes;
  Bytes.reserve(N);
  std::uint32_t State = Seed * 2654435761u + 7;
  while (Bytes.size() < N) {
    State = State * 1103515245u + 12345u;
    const char* Word = Words[(State >> 16) % 10];
    Bytes.insert(Bytes.end(), Word, Word + std::strlen(Word));
    if ((State & 7) == 0) {
      const std::string Digits = std::to_string(State % 100000) + " ";
      Bytes.insert(Bytes.end(), Digits.begin(), Digits.end());
    }
  }
  Bytes.resize(N);
  return Bytes;
}

// Table "b" with one record: ID, Plain (BLOB), Packed (BLOB, level 6).
class TVorlexSide {
 public:
  TVorlexSide() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    const std::vector<TFieldDefinition> Fields = {
        testing::MakeField(fID, "ID", VORLEX_TYPE_INT32, 0, 0, 4, RecordHeaderSize),
        testing::MakeField(fPlain, "Plain", VORLEX_TYPE_BLOB, 0, 0, 8, RecordHeaderSize + 5),
        testing::MakeField(fPacked, "Packed", VORLEX_TYPE_BLOB, 0, 0, 8, RecordHeaderSize + 14,
                           PackedLevel)};
    const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    FDatabase->CloseDataTable(FDatabase->CreateDataTable(
        "b", {.Description = "Bench"}, static_cast<std::uint16_t>(Pointers.size()), Pointers.data(),
        0, Indexes.data()));
    FCursor = std::make_unique<TDataCursor>(FDatabase.get(), false);
    FCursor->SetTableName("b");
    FCursor->OpenCursor();
    // The one record, its BLOBs empty.
    TDataTable& Table = *FCursor->GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    FCursor->Records().GetNextFreeRecord(Record);
    FCursor->Records().ClearRecord(Record->Bytes());
    Record->SetStatus(RecordStatusLive);
    Record->SetID(FCursor->Records().GetNextRecordID());
    Record->SetOriginalNumber(Record->Number);
    FNumber = Record->Number;
    FCursor->Records().PutRecord(Record);
    Table.IncRecordCount();
    Publish();
  }
  ~TVorlexSide() {
    FCursor.reset();
    FDatabase.reset();
    FSession.reset();
  }
  TVorlexSide(const TVorlexSide&) = delete;
  TVorlexSide& operator=(const TVorlexSide&) = delete;

  // Replaces Field's value as a post does.
  void Write(std::uint16_t Field, const std::vector<char>& Bytes) {
    TDataTable& Table = *FCursor->GetTable();
    std::vector<std::uint8_t> Image = StoredImage();
    FCursor->OpenBlob(Field, Image.data(), {.Mode = TBlobOpenMode::ReadWrite});
    FCursor->TruncateBlob(Field, Image.data(), 0, TBlobFieldList::Logical);
    FCursor->PutBlob(Field, Image.data(), 0, Bytes.data(), static_cast<std::int32_t>(Bytes.size()),
                     TBlobFieldList::Logical);
    Table.WriteLockTable();
    FCursor->UpdateBlobSignatures(Image.data(), TBlobFieldList::Physical);
    FCursor->FlushBlobBuffers();
    FCursor->UpdateBlobBlocks(Image.data(), TBlobFieldList::Physical);
    TRecord* Record = nullptr;
    FCursor->Records().GetRecord(FNumber, false, 0, Record, false);
    std::memcpy(Record->Bytes(), Image.data(), Table.GetRecordSize());
    Record->Modified = true;
    FCursor->Records().PutRecord(Record);
    FCursor->FreeAllBlobs(TBlobsToFree::All);
    Publish();
  }

  // Reads Field's whole value into Out; answers its length.
  std::int32_t Read(std::uint16_t Field, std::vector<std::uint8_t>& Image, std::vector<char>& Out) {
    const std::int32_t Size = FCursor->OpenBlob(Field, Image.data(), {});
    Out.resize(static_cast<std::size_t>(Size));
    FCursor->GetBlob(Field, Image.data(), 0, Out.data(), Size, TBlobFieldList::Logical);
    FCursor->FreeBlob(Field, Image.data(), TBlobFieldList::Logical);
    return Size;
  }

  std::vector<std::uint8_t> StoredImage() {
    std::vector<std::uint8_t> Image(FCursor->GetRecordSize());
    TRecord* Record = nullptr;
    while (!FCursor->Records().GetRecord(FNumber, false, 0, Record, true)) {
    }
    std::memcpy(Image.data(), Record->Bytes(), FCursor->GetTable()->GetRecordSize());
    FCursor->Records().PutRecord(Record);
    return Image;
  }
  std::string Path() const { return FEngine.Path(); }

 private:
  void Publish() {
    TDataTable& Table = *FCursor->GetTable();
    Table.UpdateHeaderStamps(true, false, true);
    Table.FlushBuffers({.ForceDataHeader = true, .ForceBlobHeader = true});
    Table.WriteUnlockTable();
  }

  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::unique_ptr<TDataCursor> FCursor;
  std::int32_t FNumber = 0;
};

// One row in SQLite with a BLOB column.
class TSQLiteSide {
 public:
  explicit TSQLiteSide(const std::string& Where) {
    sqlite3_open((Where + "peer.db").c_str(), &FDb);
    Exec("PRAGMA journal_mode=OFF");
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE b(v BLOB)");
    Exec("INSERT INTO b VALUES(NULL)");
    sqlite3_prepare_v2(FDb, "UPDATE b SET v = ? WHERE rowid = 1", -1, &FUpdate, nullptr);
    sqlite3_prepare_v2(FDb, "SELECT v FROM b WHERE rowid = 1", -1, &FSelect, nullptr);
  }
  ~TSQLiteSide() {
    sqlite3_finalize(FUpdate);
    sqlite3_finalize(FSelect);
    sqlite3_close(FDb);
  }
  TSQLiteSide(const TSQLiteSide&) = delete;
  TSQLiteSide& operator=(const TSQLiteSide&) = delete;

  void Write(const std::vector<char>& Bytes) {
    sqlite3_bind_blob(FUpdate, 1, Bytes.data(), static_cast<int>(Bytes.size()), SQLITE_STATIC);
    sqlite3_step(FUpdate);
    sqlite3_reset(FUpdate);
  }
  std::int32_t Read(std::vector<char>& Out) {
    sqlite3_step(FSelect);
    const int Size = sqlite3_column_bytes(FSelect, 0);
    Out.resize(static_cast<std::size_t>(Size));
    std::memcpy(Out.data(), sqlite3_column_blob(FSelect, 0), static_cast<std::size_t>(Size));
    sqlite3_reset(FSelect);
    return Size;
  }

 private:
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FUpdate = nullptr;
  sqlite3_stmt* FSelect = nullptr;
};

// Nanoseconds per call of Body over Count calls.
template <typename TBody>
double NanosecondsPer(std::int64_t Count, TBody Body) {
  const auto Start = std::chrono::steady_clock::now();
  for (std::int64_t I = 0; I < Count; ++I) Body(I);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start)
             .count() /
         static_cast<double>(Count);
}

std::uint16_t FieldOf(const benchmark::State& State) {
  return State.range(1) != 0 ? fPacked : fPlain;
}

void Report(benchmark::State& State, double Ours, double Theirs) {
  const auto Bytes = static_cast<std::int64_t>(State.range(0));
  State.SetItemsProcessed(State.iterations());
  State.SetBytesProcessed(State.iterations() * Bytes);
  State.counters["sqlite_ns"] = Theirs;
  State.counters["time_vs_sqlite"] = Ours / Theirs;
}

void BM_BlobWrite(benchmark::State& State) {
  TVorlexSide Side;
  const std::uint16_t Field = FieldOf(State);
  // Two values taking turns, so that every write changes the bytes.
  const std::vector<char> Values[2] = {Value(static_cast<std::size_t>(State.range(0)), 1),
                                       Value(static_cast<std::size_t>(State.range(0)), 2)};
  std::int64_t Count = 0;
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) Side.Write(Field, Values[Count++ % 2]);
  const double Ours =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count() /
      static_cast<double>(Count);
  TSQLiteSide Peer(Side.Path());
  const double Theirs = NanosecondsPer(Count, [&](std::int64_t I) { Peer.Write(Values[I % 2]); });
  Report(State, Ours, Theirs);
}
BENCHMARK(BM_BlobWrite)
    ->ArgNames({"bytes", "compressed"})
    ->ArgsProduct({{4096, 262144, 1048576}, {0, 1}})
    ->MinTime(0.2);

void BM_BlobRead(benchmark::State& State) {
  TVorlexSide Side;
  const std::uint16_t Field = FieldOf(State);
  const std::vector<char> Stored = Value(static_cast<std::size_t>(State.range(0)), 1);
  Side.Write(Field, Stored);
  std::vector<std::uint8_t> Image = Side.StoredImage();
  std::vector<char> Out;
  std::int64_t Count = 0;
  std::int64_t Sum = 0;
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    Sum += Side.Read(Field, Image, Out);
    ++Count;
  }
  const double Ours =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count() /
      static_cast<double>(Count);
  if (Out != Stored) State.SkipWithError("the value read back differs");
  TSQLiteSide Peer(Side.Path());
  Peer.Write(Stored);
  const double Theirs = NanosecondsPer(Count, [&](std::int64_t) { Sum += Peer.Read(Out); });
  benchmark::DoNotOptimize(Sum);
  Report(State, Ours, Theirs);
}
BENCHMARK(BM_BlobRead)
    ->ArgNames({"bytes", "compressed"})
    ->ArgsProduct({{4096, 262144, 1048576}, {0, 1}})
    ->MinTime(0.2);

}  // namespace
}  // namespace vorlex
