// Writer processes contending for table locks, each a process of its own
// running the fault suite's writer program: aggregate increments per second
// and the median and 99th percentile of the waits for the write lock, for
// 1, 2, 4 and 8 writers on one table and on a table each; and one writer
// against 1 to 7 readers that sum two tables under their read locks without
// a pause (does the writer starve?).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/faults/fault_tables.h"
#include "tests/engine/faults/writer_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex::faults {
namespace {

// Increments per writer and run; small, so a run stays short.
constexpr int Increments = 150;

double Percentile(std::vector<long> Values, double Share) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const auto At = static_cast<std::size_t>(Share * static_cast<double>(Values.size() - 1));
  return static_cast<double>(Values[At]);
}

void Publish(benchmark::State& State, const TReported& Reported, double Seconds) {
  State.counters["changes_per_s"] = Seconds > 0 ? Reported.Increments / Seconds : 0;
  State.counters["wait_p50_us"] = Percentile(Reported.WaitMicros, 0.50);
  State.counters["wait_p99_us"] = Percentile(Reported.WaitMicros, 0.99);
}

// Writers writers add to one counter table (Separate: each to its own).
void BM_Writers(benchmark::State& State) {
  const int Writers = static_cast<int>(State.range(0));
  const bool Separate = State.range(1) != 0;
  for (auto _ : State) {
    State.PauseTiming();
    testing::TempDir Dir;
    const std::string Path = Dir.Path() + "/";
    RunWriter(Path, "make", {"counters=" + std::to_string(Writers)});
    State.ResumeTiming();
    const auto Began = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<TWriter>> Running;
    for (int w = 1; w <= Writers; ++w)
      Running.push_back(std::make_unique<TWriter>(
          Path, "counter",
          std::vector<std::string>{"count=" + std::to_string(Increments), "retries=30000",
                                   "table=" + (Separate ? CounterTable + std::to_string(w)
                                                        : std::string(CounterTable))}));
    TReported Reported;
    for (auto& Writer : Running) {
      Writer->Wait();
      Reported.Add(Writer->Lines);
    }
    Publish(State, Reported,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count());
  }
}
BENCHMARK(BM_Writers)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"writers", "separate"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One writer moving amounts between the account tables while Readers
// readers sum both under their read locks.
void BM_WriterAgainstReaders(benchmark::State& State) {
  const int Readers = static_cast<int>(State.range(0));
  for (auto _ : State) {
    State.PauseTiming();
    testing::TempDir Dir;
    const std::string Path = Dir.Path() + "/";
    RunWriter(Path, "make", {});
    std::vector<std::unique_ptr<TWriter>> Auditors;
    for (int r = 0; r < Readers; ++r) {
      Auditors.push_back(std::make_unique<TWriter>(
          Path, "audit", std::vector<std::string>{"tx=database", "millis=600000"}));
      Auditors.back()->WaitFor("ready");
    }
    State.ResumeTiming();
    const auto Began = std::chrono::steady_clock::now();
    TReported Reported;
    Reported.Add(TWriter(Path, "counter", {"count=" + std::to_string(Increments), "retries=30000"})
                     .WaitLines());
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
    State.PauseTiming();
    std::ofstream(Path + StopAuditFile).put('x');
    for (auto& Auditor : Auditors) Auditor->Wait();
    State.ResumeTiming();
    Publish(State, Reported, Seconds);
  }
}
BENCHMARK(BM_WriterAgainstReaders)
    ->DenseRange(1, 7, 2)
    ->ArgName("readers")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorlex::faults
