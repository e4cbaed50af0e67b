// Page cache throughput: hits through the recent list and the sorted list,
// misses with and without read-ahead, and the write-back of dirty runs. The
// hit benchmarks fail when a hit allocates memory; the miss and write-back
// benchmarks report what they allocate once the cache and its areas are
// sized (nothing, as buffers and areas are reused).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "tests/support/file_owner.h"

namespace {

std::atomic<long> Allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; they pair malloc
// with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t Size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
  throw std::bad_alloc();
}
void operator delete(void* Block) noexcept {
  std::free(Block);
}
void operator delete(void* Block, std::size_t) noexcept {
  std::free(Block);
}

namespace vorlex {
namespace {

// The table that owns the benchmark's files, written from the start.
class TBenchTable : public testing::TTestFileOwner {
 public:
  TBenchTable() {
    TableName = DatabaseName = "bench";
    Written = true;
  }
};

// An in-memory file of Blocks records of 128 bytes behind a 512-byte header.
class TBenchFile : public TBufferedFile {
 public:
  TBenchFile(TBenchTable* BenchTable, int Blocks, int CacheBuffers, int ReadAhead)
      : TBufferedFile(BenchTable), Used(Blocks), Capacity(CacheBuffers), Ahead(ReadAhead) {
    static int Serial = 0;
    FileName = "memory/bench" + std::to_string(++Serial) + ".dat";
    InMemory = true;
    Temporary = true;
    CreateFile();
    std::vector<char> Image(static_cast<std::size_t>(GetFileSize()), 'r');
    Write(Image.data(), static_cast<int>(Image.size()));
    InitializeBuffers();
  }
  TBuffer* CreateBuffer() override { return new TBuffer(this); }
  [[noreturn]] void CorruptError() override { RaiseTableError(8962); }
  void CheckMaxBuffers() override {}
  void IncNextBuffer() override { ++Used; }
  int CalculateCapacity() override { return Capacity; }
  int CalculateReadAhead() override { return Ahead; }
  std::uint16_t GetIOBlockSize() override { return 128; }
  std::uint16_t GetBufferSize() override { return 128; }
  std::int64_t GetHeaderSize() override { return 512; }
  int GetIOBlocksUsed() override { return Used; }
  int GetLastUpdateStamp() override { return 0; }
  std::uint8_t GetMRUBuffers() override { return 4; }
  std::uint8_t GetBufferExpand() override { return 64; }
  int GetReadAheadBuffers(TDataCursor*, std::uint8_t) override { return Ahead; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  void CheckHeader() override {}
  bool RepairHeader(TDataCursor*, bool) override { return true; }
  bool CheckForChanges() override { return false; }

  int Used;
  int Capacity;
  int Ahead;
};

void Touch(TBenchFile& File, int Number, std::uint8_t Direction = ReadNoDirection) {
  TBuffer* Buffer = nullptr;
  File.GetBuffer(nullptr, 0, Number, Direction != ReadNoDirection, Direction, Buffer);
  benchmark::DoNotOptimize(Buffer->Data.data());
  File.PutBuffer(Buffer);
}

void CheckNoAllocation(benchmark::State& State, long Before) {
  const long Made = Allocations.load() - Before;
  State.counters["allocations"] = static_cast<double>(Made);
  if (Made != 0) State.SkipWithError("a cache hit allocated memory");
}

// The same few blocks again and again: found by the recent-list scan.
void BM_HitRecent(benchmark::State& State) {
  TBenchTable Table;
  TBenchFile File(&Table, 1000, 256, 1);
  for (int Number = 1; Number <= 4; ++Number) Touch(File, Number);
  const long Before = Allocations.load();
  int Number = 0;
  for (auto _ : State) Touch(File, 1 + (Number++ & 3));
  CheckNoAllocation(State, Before);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_HitRecent);

// Blocks spread over a full cache: found by the binary search.
void BM_HitSorted(benchmark::State& State) {
  TBenchTable Table;
  const int Cached = static_cast<int>(State.range(0));
  TBenchFile File(&Table, Cached, Cached, 1);
  for (int Number = 1; Number <= Cached; ++Number) Touch(File, Number);
  const long Before = Allocations.load();
  unsigned Step = 0;
  for (auto _ : State) {
    Step = Step * 1103515245u + 12345u;
    Touch(File, 1 + static_cast<int>((Step >> 8) % static_cast<unsigned>(Cached)));
  }
  CheckNoAllocation(State, Before);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_HitSorted)->Arg(256)->Arg(8192);

// A forward scan of a file ten times the cache: every block a miss, read
// one at a time or Ahead blocks per read.
void BM_MissScan(benchmark::State& State) {
  TBenchTable Table;
  const int Ahead = static_cast<int>(State.range(0));
  TBenchFile File(&Table, 2560, 256, Ahead);
  int Number = 0;
  // Once the cache is full, a miss reuses evicted buffers and the read area.
  for (; Number < 2560; ++Number) Touch(File, Number + 1, ReadForward);
  const long Before = Allocations.load();
  for (auto _ : State) {
    Number = Number % 2560 + 1;
    Touch(File, Number, ReadForward);
  }
  const long Made = Allocations.load() - Before;
  State.SetItemsProcessed(State.iterations());
  State.counters["reads"] = static_cast<double>(File.Statistics().Reads);
  State.counters["allocations"] = static_cast<double>(Made);
}
BENCHMARK(BM_MissScan)->Arg(1)->Arg(16)->Arg(128);

// Changing Run consecutive blocks out of every 2 x Run, then writing them
// back: one write per run.
void BM_WriteBackRuns(benchmark::State& State) {
  TBenchTable Table;
  const int Run = static_cast<int>(State.range(0));
  TBenchFile File(&Table, 1024, 1024, 1);
  for (int Number = 1; Number <= 1024; ++Number) Touch(File, Number);
  std::vector<char> Bytes(128, 'w');
  long Before = -1;
  for (auto _ : State) {
    // Counted from the second flush on: the first sizes the write area.
    if (Before < 0 && File.Statistics().Writes > 0) Before = Allocations.load();
    for (int Number = 1; Number <= 1024; ++Number) {
      if ((Number - 1) % (2 * Run) >= Run) continue;
      TBuffer* Buffer = nullptr;
      File.GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer);
      Buffer->CopyBuffer(Bytes.data());
      File.PutBuffer(Buffer);
    }
    File.FlushBuffers(false);
  }
  const long Made = Before < 0 ? 0 : Allocations.load() - Before;
  State.SetItemsProcessed(State.iterations() * 512);
  State.counters["writes/flush"] =
      static_cast<double>(File.Statistics().Writes) / static_cast<double>(State.iterations());
  State.counters["allocations"] = static_cast<double>(Made);
}
BENCHMARK(BM_WriteBackRuns)->Arg(1)->Arg(8)->Arg(64);

}  // namespace
}  // namespace vorlex
