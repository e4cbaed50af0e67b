// Cost of one LIKE match per value string, under the byte locale and under a
// Windows locale, and of the file-name matcher.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/strings/pattern_match.h"

namespace vorlex {
namespace {

// The fixed seed gives the same 1024 strings of 30 lower-case letters in every run, so results
// from different runs can be compared.
std::vector<std::string> Values() {
  std::vector<std::string> values;
  std::mt19937 random(1);
  for (int i = 0; i < 1024; ++i) {
    std::string value;
    for (int c = 0; c < 30; ++c) value += static_cast<char>('a' + random() % 26);
    values.push_back(value);
  }
  return values;
}

void Like(benchmark::State& State, int LocaleID, const char* Pattern) {
  const std::vector<std::string> values = Values();
  std::size_t i = 0;
  int matches = 0;
  for (auto _ : State) {
    // Adding up the results and using the sum once after the loop keeps the calls alive without a
    // DoNotOptimize in each iteration.
    matches += LikeString(LocaleID, values[i].c_str(), Pattern, '\\');
    i = (i + 1) % values.size();
  }
  benchmark::DoNotOptimize(matches);
  State.SetItemsProcessed(State.iterations());
}

// The value is all 'a' and the pattern ends in b, so no match exists. A matcher that backtracked
// over every placement of the a pieces would slow down steeply as the value grows.
void LikePathological(benchmark::State& State) {
  const std::string value(static_cast<std::size_t>(State.range(0)), 'a');
  for (auto _ : State) {
    benchmark::DoNotOptimize(LikeString(0, value.c_str(), "%a%a%a%a%a%a%a%a%b", 0));
  }
  // Complexity() in the registration fits the times against this length, which runs through 64,
  // 512, 4096 and 16384.
  State.SetComplexityN(State.range(0));
}

void MatchFileName(benchmark::State& State, bool CaseSensitive) {
  const std::vector<std::string> values = Values();
  std::size_t i = 0;
  int matches = 0;
  for (auto _ : State) {
    // The values contain letters only, so none ends in .dat; this times names that the pattern
    // turns down.
    matches += MatchString(values[i], "*q*.dat", false, "", CaseSensitive);
    i = (i + 1) % values.size();
  }
  benchmark::DoNotOptimize(matches);
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK_CAPTURE(Like, PrefixAnsi, 0, "ab%");
BENCHMARK_CAPTURE(Like, ContainsAnsi, 0, "%xy%");
BENCHMARK_CAPTURE(Like, UnderscoresAnsi, 0, "_b%c_");
BENCHMARK_CAPTURE(Like, PrefixEnglishUS, 0x0409, "ab%");
BENCHMARK_CAPTURE(Like, ContainsEnglishUS, 0x0409, "%xy%");
BENCHMARK(LikePathological)->Range(64, 16384)->Complexity();
BENCHMARK_CAPTURE(MatchFileName, CaseSensitive, true);
BENCHMARK_CAPTURE(MatchFileName, CaseInsensitive, false);

}  // namespace
}  // namespace vorlex
