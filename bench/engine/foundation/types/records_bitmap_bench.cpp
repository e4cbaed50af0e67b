// Counting and walking record bit sets the way filters over large tables do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {
namespace {

void FillRandom(TRecordsBitmap& Bitmap, std::int32_t Records, int Percent) {
  // The size is set before any bit. Records count from 1, so the loop runs up to and including
  // Records.
  Bitmap.SetNumOfBits(Records);
  std::mt19937 random(1);
  for (std::int32_t n = 1; n <= Records; ++n) {
    // The draw lies in 0 to 99, so Percent 0 sets no bit and 100 sets every one.
    if (static_cast<int>(random() % 100) < Percent) Bitmap.SetBit(n);
  }
}

void CountBits(benchmark::State& State) {
  TRecordsBitmap bitmap;
  FillRandom(bitmap, 1000000, static_cast<int>(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(bitmap.GetTotalBitsSet());
  State.SetItemsProcessed(State.iterations() * 1000000);
}

void WalkNext(benchmark::State& State) {
  TRecordsBitmap bitmap;
  FillRandom(bitmap, 1000000, static_cast<int>(State.range(0)));
  for (auto _ : State) {
    // The walk moves position forward, so each iteration must start again at 0, just before record
    // 1.
    std::int32_t position = 0;
    std::int32_t found = 0;
    while (bitmap.GetNextBitsSet(position, 1)) ++found;
    benchmark::DoNotOptimize(found);
  }
  // Counts records covered, not bits found, so rates at different densities can be compared.
  State.SetItemsProcessed(State.iterations() * 1000000);
}

void CombineAnd(benchmark::State& State) {
  TRecordsBitmap a;
  TRecordsBitmap b;
  FillRandom(a, 1000000, 50);
  FillRandom(b, 1000000, 50);
  for (auto _ : State) {
    // Repeating the step changes nothing further, as a & b & b equals a & b, so later iterations
    // all work on the same bits.
    a.AndBits(b);
    benchmark::DoNotOptimize(a.GetBits());
  }
  State.SetItemsProcessed(State.iterations() * 1000000);
}

BENCHMARK(CountBits)->Arg(0)->Arg(1)->Arg(50)->Arg(100);
BENCHMARK(WalkNext)->Arg(1)->Arg(50)->Arg(100);
BENCHMARK(CombineAnd);

}  // namespace
}  // namespace vorlex
