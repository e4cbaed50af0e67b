// Latency of taking and releasing byte-range locks: the system call alone,
// through a shared disk file (lock table + system lock), through an in-memory
// file (table only), and with a second process hammering the same file.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_locks.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

// The engine's small-file lock region sits just below 2^32.
constexpr std::int64_t LockRegion = 0xFFFFFFFFLL - 4096;

class BenchFile {
 public:
  BenchFile() { std::ofstream(Path) << "x"; }
  testing::TempDir Dir;
  std::string Path = Dir / "locks.dat";
};

// A child process that locks and unlocks bytes of the file without pause
// until it is stopped. Contending=true makes it use the very byte the
// benchmark wants; otherwise a neighbouring one, so only the kernel's lock
// list is shared.
class Contender {
 public:
  Contender(const std::string& Path, std::int64_t Offset) {
    FChild = ::fork();
    if (FChild == 0) {
      std::int32_t h = OSFileOpen(Path, false, false, false, false);
      for (;;) {
        if (OSFileLock(h, Offset, 1)) OSFileUnlock(h, Offset, 1);
      }
    }
  }
  ~Contender() {
    ::kill(FChild, SIGKILL);
    ::waitpid(FChild, nullptr, 0);
  }

 private:
  pid_t FChild;
};

void BM_OSFileLockUnlock(benchmark::State& State) {
  BenchFile file;
  std::int32_t h = OSFileOpen(file.Path, false, false, false, false);
  for (auto _ : State) {
    benchmark::DoNotOptimize(OSFileLock(h, LockRegion, 1));
    benchmark::DoNotOptimize(OSFileUnlock(h, LockRegion, 1));
  }
  OSFileClose(h);
}
BENCHMARK(BM_OSFileLockUnlock);

void BM_PhysicalFileLockUnlock(benchmark::State& State) {
  BenchFile file;
  TPhysicalFile shared(nullptr);
  shared.FileName = file.Path;
  std::int32_t h = shared.Open();
  // Other openers' record locks already in the table, as in a busy table.
  for (std::int64_t i = 0; i < State.range(0); ++i) shared.Lock(LockRegion - 10 - 2 * i, 1);
  for (auto _ : State) {
    benchmark::DoNotOptimize(shared.Lock(LockRegion, 1));
    benchmark::DoNotOptimize(shared.Unlock(LockRegion, 1));
  }
  shared.Close(h);
}
BENCHMARK(BM_PhysicalFileLockUnlock)->Arg(0)->Arg(1000);

void BM_MemoryFileLockUnlock(benchmark::State& State) {
  TMemoryFile shared(nullptr);
  shared.FileName = "memory/locks.dat";
  shared.CreateNew();
  for (std::int64_t i = 0; i < State.range(0); ++i) shared.Lock(LockRegion - 10 - 2 * i, 1);
  for (auto _ : State) {
    benchmark::DoNotOptimize(shared.Lock(LockRegion, 1));
    benchmark::DoNotOptimize(shared.Unlock(LockRegion, 1));
  }
}
BENCHMARK(BM_MemoryFileLockUnlock)->Arg(0)->Arg(1000);

// A second process locks a neighbouring byte (no conflict, shared kernel
// lock list) or the same byte (conflicts: some attempts fail at once).
void BM_PhysicalFileLockContended(benchmark::State& State) {
  BenchFile file;
  const bool sameByte = State.range(0) != 0;
  Contender other(file.Path, sameByte ? LockRegion : LockRegion + 1);
  TPhysicalFile shared(nullptr);
  shared.FileName = file.Path;
  std::int32_t h = shared.Open();
  std::int64_t refused = 0;
  for (auto _ : State) {
    if (shared.Lock(LockRegion, 1)) {
      shared.Unlock(LockRegion, 1);
    } else {
      ++refused;
    }
  }
  State.counters["refused"] =
      benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
  shared.Close(h);
}
BENCHMARK(BM_PhysicalFileLockContended)->ArgName("same_byte")->Arg(0)->Arg(1);

}  // namespace
}  // namespace vorlex
