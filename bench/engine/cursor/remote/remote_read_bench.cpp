// Whole-table reads through the database server on loopback, as a dataset
// reads them: record by record with a remote read size (the records one
// reply carries), every memo fetched as a dataset fetches it (open, size,
// read, free: small requests of their own).
//
// - BM_MemoRead: 1,000 rows with a memo, read size 50, on sessions
//   compressing at 0, 1, 6 and 9. Small frames dominate: a compressed
//   session should cost at most twice an uncompressed one.
// - BM_WideRead: 2,000 rows of 120 VARCHAR(512) fields (61,590-byte
//   records), read size 1, 50, 500 and the most one reply can carry, at
//   compression 0 and 1. Fewer round trips should never cost more: the
//   time and the bytes each reply moves grow with its size, nothing faster.
//
// After the runs the ratios are printed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/engine/server/bench_server.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "tests/support/field_definitions.h"

namespace vorlex {
namespace {

constexpr std::int32_t MemoRows = 1000;
constexpr std::int32_t MemoReadSize = 50;
constexpr std::int32_t WideRows = 2000;
constexpr int WideFields = 120;
constexpr std::uint16_t WideFieldSize = 512;
// Read size 0 stands for the most one reply can carry.
constexpr std::int32_t MostOneReplyCarries = 0;

// The server with its two tables, made once, and one remote session per
// compression level, made on first use.
class TReadWorld {
 public:
  static TReadWorld& Get() {
    static TReadWorld World;
    return World;
  }

  // A cursor on Table of a session compressing at Level.
  TDataCursor& Cursor(const std::string& Table, std::uint8_t Level) {
    std::unique_ptr<TDataCursor>& Found = FCursors[{Table, Level}];
    if (!Found) {
      Found = std::make_unique<TDataCursor>(Database(Level), false);
      Found->SetTableName(Table);
      Found->OpenCursor();
    }
    return *Found;
  }

 private:
  TReadWorld() {
    InstallRemoteCursorWire();
    TDataEngine& E = FServer.Engine();
    E.StartDataSession(FLocalSession);
    FLocalDatabase =
        std::make_unique<TDataDirectory>(FLocalSession, "Local", FServer.DatabasePath());
    MakeMemos();
    MakeWide();
  }

  TDataDirectory* Database(std::uint8_t Level) {
    TDataDirectory*& Found = FDatabases[Level];
    if (Found == nullptr) {
      TDataSession* Session = FServer.NewSession();
      Session->RemoteCompression = Level;
      Session->Connect();
      Session->Login();
      Found = Session->OpenDataDirectory("Bench", "", false, false, false);
    }
    return Found;
  }

  void Create(const std::string& Name, std::span<const testing::TTestColumn> Columns) {
    const std::vector<TFieldDefinition> Fields = testing::MakeColumnFields(Columns);
    const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
    std::array<TIndexDefinition, 32> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    TDataTable* Table = FLocalDatabase->CreateDataTable(
        Name, {}, static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 0, Indexes.data());
    FLocalDatabase->CloseDataTable(Table);
  }

  // A local cursor that has table Name to itself, for filling it.
  std::unique_ptr<TDataCursor> OpenWriter(const std::string& Name) {
    auto Writer = std::make_unique<TDataCursor>(FLocalDatabase.get(), false);
    Writer->SetTableName(Name);
    Writer->Flags().Exclusive = true;
    Writer->OpenCursor();
    return Writer;
  }

  void MakeMemos() {
    const testing::TTestColumn Columns[] = {{"Code", VORLEX_TYPE_INT32, 0, 0},
                                            {"Name", VORLEX_TYPE_ZSTRING, 0, 30},
                                            {"Note", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0}};
    Create("Memos", Columns);
    const std::unique_ptr<TDataCursor> Writer = OpenWriter("Memos");
    std::vector<std::uint8_t> Buffer(Writer->GetRecordSize());
    for (std::int32_t Code = 1; Code <= MemoRows; ++Code) {
      const std::string Name = "task " + std::to_string(Code * 7 % MemoRows);
      const std::string Note = "note of task " + std::to_string(Code) +
                               ": spent the morning on the review, then " +
                               std::to_string(Code % 9) + " hours of testing";
      Writer->InitRecord(Buffer.data());
      Writer->PutField(1, Buffer.data(), &Code, false, false);
      Writer->PutField(2, Buffer.data(), Name.c_str(), false, false);
      Writer->OpenBlob(3, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite});
      Writer->PutBlob(3, Buffer.data(), 0, Note.data(), static_cast<std::int32_t>(Note.size()),
                      TBlobFieldList::Logical);
      Writer->AppendRecord(Buffer.data());
      Writer->FreeAllBlobs(TBlobsToFree::All);
    }
  }

  void MakeWide() {
    std::vector<std::string> Names;
    for (int Field = 1; Field <= WideFields; ++Field)
      Names.push_back(std::string("F").append(std::to_string(Field)));
    std::vector<testing::TTestColumn> Columns;
    for (const std::string& Name : Names)
      Columns.push_back({Name.c_str(), VORLEX_TYPE_ZSTRING, 0, WideFieldSize});
    Create("Wide", Columns);
    const std::unique_ptr<TDataCursor> Writer = OpenWriter("Wide");
    std::vector<std::uint8_t> Buffer(Writer->GetRecordSize());
    for (std::int32_t Row = 1; Row <= WideRows; ++Row) {
      Writer->InitRecord(Buffer.data());
      for (int Field = 1; Field <= WideFields; ++Field) {
        const std::string Value =
            "row " + std::to_string(Row) + " field " + std::to_string(Field) +
            std::string(static_cast<std::size_t>((Row * 31 + Field * 17) % 200), 'v');
        Writer->PutField(static_cast<std::uint16_t>(Field), Buffer.data(), Value.c_str(), false,
                         false);
      }
      Writer->AppendRecord(Buffer.data());
    }
  }

  serverbench::TBenchServer FServer;
  TDataSession* FLocalSession = nullptr;
  std::unique_ptr<TDataDirectory> FLocalDatabase;
  std::map<std::uint8_t, TDataDirectory*> FDatabases;
  std::map<std::pair<std::string, std::uint8_t>, std::unique_ptr<TDataCursor>> FCursors;
};

// Reads every record from the first on, ReadSize records a reply; calls
// Each with every record read. The number of records read.
template <typename TEach>
std::int32_t ReadAll(TDataCursor& Cursor, std::int32_t ReadSize, std::vector<std::uint8_t>& Buffer,
                     TEach&& Each) {
  Cursor.RemoteState().RemoteReadAhead = ReadSize;
  Cursor.SetToBegin();
  std::int32_t Read = 0;
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    ++Read;
    Each();
  }
  return Read;
}

void BM_MemoRead(benchmark::State& State) {
  const auto Level = static_cast<std::uint8_t>(State.range(0));
  TDataCursor& Cursor = TReadWorld::Get().Cursor("Memos", Level);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  std::vector<char> Note(4096);
  std::int64_t Bytes = 0;
  auto Read = [&] {
    return ReadAll(Cursor, MemoReadSize, Buffer, [&] {
      Cursor.OpenBlob(3, Buffer.data(), {});
      const std::int32_t Size = Cursor.GetBlobSize(3, Buffer.data(), TBlobFieldList::Logical);
      Bytes += Cursor.GetBlob(3, Buffer.data(), 0, Note.data(), Size, TBlobFieldList::Logical);
      Cursor.FreeBlob(3, Buffer.data(), TBlobFieldList::Logical);
    });
  };
  // Once untimed: the server's caches and the session's buffers warm.
  Read();
  for (auto _ : State) {
    if (Read() != MemoRows) State.SkipWithError("short read");
  }
  State.SetItemsProcessed(State.iterations() * MemoRows);
  benchmark::DoNotOptimize(Bytes);
}
BENCHMARK(BM_MemoRead)
    ->ArgName("compression")
    ->Arg(0)
    ->Arg(1)
    ->Arg(6)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WideRead(benchmark::State& State) {
  const auto Level = static_cast<std::uint8_t>(State.range(0));
  TDataCursor& Cursor = TReadWorld::Get().Cursor("Wide", Level);
  std::int32_t ReadSize = static_cast<std::int32_t>(State.range(1));
  if (ReadSize == MostOneReplyCarries) {
    // What a dataset allows at most: the records of the frame limit.
    const TDataSession* Session = Cursor.GetDataSession();
    ReadSize = static_cast<std::int32_t>(Session->RemoteFrameLimit / Cursor.GetRecordSize());
  }
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  // Once untimed, as above.
  ReadAll(Cursor, ReadSize, Buffer, [] {});
  for (auto _ : State) {
    if (ReadAll(Cursor, ReadSize, Buffer, [] {}) != WideRows) State.SkipWithError("short read");
  }
  State.SetItemsProcessed(State.iterations() * WideRows);
  State.SetBytesProcessed(State.iterations() * WideRows * std::int64_t{Cursor.GetRecordSize()});
  State.counters["read_size"] = ReadSize;
}
BENCHMARK(BM_WideRead)
    ->ArgNames({"compression", "read_size"})
    ->ArgsProduct({{0, 1}, {1, 50, 500, MostOneReplyCarries}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Keeps every run's time for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& Each : Runs) Times[Each.benchmark_name()] = Each.GetAdjustedRealTime();
  }
  std::map<std::string, double> Times;
};

}  // namespace
}  // namespace vorlex

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vorlex::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto Time = [&](const std::string& Name) {
    const auto Found = Reporter.Times.find(Name);
    return Found == Reporter.Times.end() ? 0.0 : Found->second;
  };
  const double Plain = Time("BM_MemoRead/compression:0/real_time");
  for (int Level : {1, 6, 9}) {
    const double Packed = Time("BM_MemoRead/compression:" + std::to_string(Level) + "/real_time");
    if (Plain > 0 && Packed > 0)
      std::printf("memo read, compression %d against none: %.2fx\n", Level, Packed / Plain);
  }
  for (int Level : {0, 1}) {
    const std::string Prefix = "BM_WideRead/compression:" + std::to_string(Level) + "/read_size:";
    const double One = Time(Prefix + "1/iterations:2/real_time");
    const double Most = Time(Prefix + "0/iterations:2/real_time");
    if (One > 0 && Most > 0)
      std::printf("wide read, compression %d, largest replies against one row a reply: %.2fx\n",
                  Level, Most / One);
  }
  benchmark::Shutdown();
  return 0;
}
