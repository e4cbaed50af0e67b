// Uncontended table read and write locks of a database's lock file, on disk
// (each lock and unlock is a system call behind the in-process lock table)
// and for the in-memory database (the lock table alone).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

class TBenchDatabase : public TLockFileDatabase {
 public:
  TBenchDatabase(std::string APath, bool AInMemory)
      : FPath(std::move(APath)), FInMemory(AInMemory) {}
  std::string GetDataDirectoryPath() const override { return FPath; }
  bool GetInMemory() const override { return FInMemory; }
  std::string GetProperDataDirectoryName() const override { return FPath; }
  void ListTableNames(std::vector<std::string>& List) override { List.clear(); }

 private:
  std::string FPath;
  bool FInMemory;
};

// A fresh engine, a database (a private directory or the in-memory one) and
// one table entry, for the length of a benchmark.
class TBenchTable {
 public:
  explicit TBenchTable(bool InMemory) {
    FDatabase = std::make_unique<TBenchDatabase>(InMemory ? "" : FEngine.Path(), InMemory);
    FLocks = std::make_unique<TDataDirectoryLocks>(FDatabase.get());
    FLocks->Open();
    Table = FLocks->AddDataTable("activity");
  }
  ~TBenchTable() { FLocks.reset(); }

  TDataTableLocks* Table = nullptr;

 private:
  testing::TFreshEngine FEngine;
  std::unique_ptr<TBenchDatabase> FDatabase;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
};

void BM_TableReadLockUnlock(benchmark::State& State) {
  TBenchTable Bench(State.range(0) != 0);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Bench.Table->ReadLock());
    Bench.Table->ReadUnlock();
  }
}
BENCHMARK(BM_TableReadLockUnlock)->ArgName("in_memory")->Arg(0)->Arg(1);

void BM_TableWriteLockUnlock(benchmark::State& State) {
  TBenchTable Bench(State.range(0) != 0);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Bench.Table->WriteLock(true));
    Bench.Table->WriteUnlock(true);
  }
}
BENCHMARK(BM_TableWriteLockUnlock)->ArgName("in_memory")->Arg(0)->Arg(1);

}  // namespace
}  // namespace vorlex
