// Comparisons per second of short keys under byte order and under a locale,
// with and without regard to case. The "allocs" counter must stay 0: key
// comparison runs inside every B-tree step and allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/locale/string_compare.h"

namespace {

std::atomic<uint64_t> Allocations{0};

}  // namespace

// The replacement pair below counts allocations; GCC cannot see that the
// two replace each other and warns about malloc memory reaching delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t Size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept {
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  std::free(P);
}

namespace {

// Pairs of short keys that share a prefix, as neighbouring index keys do.
std::vector<std::string> MakeKeys() {
  static const char kLetters[] = "abcdeABCDE\xE9\xC9\xE4\xC4\xDF-' 0123";
  std::mt19937 Random(7);
  std::vector<std::string> Keys;
  for (int I = 0; I < 1024; ++I) {
    std::string Key = "Customer ";
    size_t Length = 2 + Random() % 8;
    for (size_t K = 0; K < Length; ++K) Key += kLetters[Random() % (sizeof(kLetters) - 1)];
    Keys.push_back(Key);
  }
  return Keys;
}

void CompareKeys(benchmark::State& State, int32_t LocaleID, bool CaseInsensitive) {
  const std::vector<std::string> Keys = MakeKeys();
  // Allocations of one pass over all key pairs, outside the timed loop.
  uint64_t Before = Allocations.load();
  for (size_t K = 0; K < Keys.size(); ++K)
    benchmark::DoNotOptimize(vorlex::OSCompareStrings(
        LocaleID, Keys[K].c_str(), Keys[(K + 1) & 1023].c_str(), 0, CaseInsensitive));
  State.counters["allocs"] = static_cast<double>(Allocations.load() - Before);
  size_t I = 0;
  for (auto _ : State) {
    const std::string& A = Keys[I & 1023];
    const std::string& B = Keys[(I + 1) & 1023];
    benchmark::DoNotOptimize(
        vorlex::OSCompareStrings(LocaleID, A.c_str(), B.c_str(), 0, CaseInsensitive));
    ++I;
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_AnsiCaseSensitive(benchmark::State& S) {
  CompareKeys(S, 0, false);
}
void BM_AnsiCaseInsensitive(benchmark::State& S) {
  CompareKeys(S, 0, true);
}
void BM_LocaleCaseSensitive(benchmark::State& S) {
  CompareKeys(S, 0x0409, false);
}
void BM_LocaleCaseInsensitive(benchmark::State& S) {
  CompareKeys(S, 0x0409, true);
}
void BM_PhoneBookCaseInsensitive(benchmark::State& S) {
  CompareKeys(S, 0x10407, true);
}

BENCHMARK(BM_AnsiCaseSensitive);
BENCHMARK(BM_AnsiCaseInsensitive);
BENCHMARK(BM_LocaleCaseSensitive);
BENCHMARK(BM_LocaleCaseInsensitive);
BENCHMARK(BM_PhoneBookCaseInsensitive);

}  // namespace
