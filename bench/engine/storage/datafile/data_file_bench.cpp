// Records written and read per second through a data file and its page
// cache, and BLOB values written and read per second through the BLOB file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/blobfile/blob_file.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/record_image.h"
#include "tests/support/field_definitions.h"
#include "tests/support/file_owner.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

// The table that owns the benchmark's files.
class TBenchTable : public testing::TTestFileOwner {
 public:
  TBenchTable() { TableName = DatabaseName = "bench"; }
};

// An activity-like table: ID, project, start, stop, notes(80), BLOB: 128-byte slots.
void CreateTable(TDataFile& File, const std::string& Path) {
  using testing::MakeField;
  // Each offset is the previous one plus a has-value byte and the field's size: ID at 25 takes 1 +
  // 4, so ProjectID is at 30, and Notes at 53 takes 1 + 61, so Memo is at 115. Changing a size
  // means moving every later offset.
  const std::vector<TFieldDefinition> Fields = {
      MakeField(1, "ID", 6, 0, 0, 4, 25),          MakeField(2, "ProjectID", 6, 0, 0, 4, 30),
      MakeField(3, "ActiveFrom", 11, 0, 0, 8, 35), MakeField(4, "ActiveTo", 11, 0, 0, 8, 44),
      MakeField(5, "Notes", 1, 0, 60, 61, 53),     MakeField(6, "Memo", 3, 0, 0, 8, 115)};
  const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
  File.FileName = Path;
  File.CreateFile();
  File.UpdateHeader(0, 1, 0, false, {}, "bench", 4096, 512, 0);
  File.AddFields(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
  File.WriteHeader(true);
  File.WriteFields();
}

// Appends Count records by asking for the next free number, filling the buffer in place and
// handing it back with PutBuffer. The header is written once at the end, after all the count
// increments, and not per record.
void AppendRecords(TDataFile& File, int Count) {
  for (int i = 0; i < Count; ++i) {
    TBuffer* Buffer = nullptr;
    File.GetBuffer(nullptr, 0, File.GetNextFreeRecordNumber(), false, ReadNoDirection, Buffer);
    auto* Record = static_cast<TRecord*>(Buffer);
    Record->SetOriginalNumber(Record->Number);
    Record->SetID(File.GetNextRecordID());
    // Offset 54 is the first text byte of Notes, just past its has-value byte at 53. The length of
    // 25 covers the text without its terminating zero.
    std::memcpy(Record->Data.data() + 54, "Timed work on the project", 25);
    File.IncRecordCount();
    File.PutBuffer(Record);
  }
  File.FlushBuffers(false);
  File.WriteHeader(false);
}

void BM_WriteRecords(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  testing::TFreshEngine Environment;
  for (auto _ : State) {
    // Creating and closing the file are timed along with the appends, so this fixed cost weighs
    // more per record at 1000 records than at 20000.
    TBenchTable Table;
    TDataFile File(&Table);
    CreateTable(File, Environment.Directory() / "bench.dat");
    AppendRecords(File, Count);
    File.CloseFile();
  }
  State.SetItemsProcessed(State.iterations() * Count);
}
BENCHMARK(BM_WriteRecords)->Arg(1000)->Arg(20000);

void BM_ReadRecords(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  testing::TFreshEngine Environment;
  TBenchTable Table;
  {
    TDataFile File(&Table);
    CreateTable(File, Environment.Directory() / "bench.dat");
    AppendRecords(File, Count);
  }
  std::int64_t Sum = 0;
  for (auto _ : State) {
    // A fresh opener each time, so every record comes from the file.
    TDataFile File(&Table);
    File.FileName = Environment.Directory() / "bench.dat";
    File.OpenFile();
    // Record numbers start at 1, so the loop includes Count itself. Every buffer obtained is given
    // back before the next is requested.
    for (int Number = 1; Number <= Count; ++Number) {
      TBuffer* Buffer = nullptr;
      File.GetBuffer(nullptr, 0, Number, true, ReadForward, Buffer);
      Sum += static_cast<TRecord*>(Buffer)->GetID();
      File.PutBuffer(Buffer);
    }
  }
  // Using the sum keeps the compiler from dropping the ID reads as dead code.
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations() * Count);
}
BENCHMARK(BM_ReadRecords)->Arg(1000)->Arg(20000);

void BM_BlobWriteRead(benchmark::State& State) {
  const auto Size = static_cast<std::size_t>(State.range(0));
  const auto Level = static_cast<std::uint8_t>(State.range(1));
  testing::TFreshEngine Environment;
  TBenchTable Table;
  TDataFile Data(&Table);
  CreateTable(Data, Environment.Directory() / "bench.dat");
  TBlobFile Blob(&Table, &Data);
  Blob.FileName = Environment.Directory() / "bench.blb";
  Blob.CreateFile();
  std::vector<char> Value(Size);
  // The text repeats every 10 bytes and the added offset every 7, so the pattern repeats every 70
  // bytes and compresses well. At i = 13 the letter is 'e' and the offset 6, which stores 'k'.
  for (std::size_t i = 0; i < Size; ++i) Value[i] = static_cast<char>("timesheet "[i % 10] + i % 7);
  // Carries the chain's first block from one pass to the next: it is 0 before anything is written,
  // and afterwards each write is given the block that the previous pass ended with.
  std::int32_t First = 0;
  for (auto _ : State) {
    TBlobBuffer Buffer(nullptr);
    Buffer.FieldDefinition.Compression = Level;
    Buffer.FirstBlock = First;
    Buffer.Value = Value;
    Buffer.Signature = Data.GetNextBlobSignature();
    WriteBlobChain(Blob, nullptr, Buffer);
    Blob.FlushBuffers(false);
    First = Buffer.FirstBlock;
    TBlobBuffer Reader(nullptr);
    Reader.FieldDefinition.Compression = Level;
    Reader.FirstBlock = First;
    // The reader gets the same first block, signature and compression level as the chain just
    // written. The signature is new on every pass, so it has to be taken from Buffer.
    Reader.Signature = Buffer.Signature;
    ReadBlobChain(Blob, nullptr, Reader);
    benchmark::DoNotOptimize(Reader.Value.data());
  }
  // Size is counted once per pass although the value is both written and read, so the rate is that
  // of whole round trips.
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Size));
}
BENCHMARK(BM_BlobWriteRead)->Args({1000, 0})->Args({100000, 0})->Args({100000, 6});

}  // namespace
}  // namespace vorlex
