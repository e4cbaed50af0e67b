// LIKE over one million value strings beside SQLite's sqlite3_strlike on the
// same strings and patterns in the same run, with the ratio of the two times
// (below 1: the engine is faster). Values and patterns are lower-case, where
// SQLite's case folding and the byte locale agree, and both must find the
// same number of matches.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/strings/pattern_match.h"
#include "tests/support/elapsed.h"

namespace {

using vorlex::testing::SecondsOf;

const std::vector<std::string>& Values() {
  static const std::vector<std::string> Strings = [] {
    std::vector<std::string> Result;
    std::mt19937 Random(7);
    Result.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
      std::string Value(20 + Random() % 21, ' ');
      for (char& C : Value) C = static_cast<char>('a' + Random() % 26);
      Result.push_back(std::move(Value));
    }
    return Result;
  }();
  return Strings;
}

void LikeBesideSqlite(benchmark::State& State, const char* Pattern) {
  const std::vector<std::string>& Strings = Values();
  double Engine = 0, Sqlite = 0;
  for (auto _ : State) {
    int Ours = 0, Theirs = 0;
    const double Took = SecondsOf([&] {
      for (const std::string& Value : Strings)
        Ours += vorlex::LikeString(0, Value.c_str(), Pattern, '\\');
    });
    Sqlite += SecondsOf([&] {
      for (const std::string& Value : Strings)
        Theirs += sqlite3_strlike(Pattern, Value.c_str(), '\\') == 0;
    });
    Engine += Took;
    State.SetIterationTime(Took);
    if (Ours != Theirs) State.SkipWithError("the match counts differ");
  }
  State.counters["engine_Mstr/s"] =
      double(Strings.size()) * double(State.iterations()) / Engine / 1e6;
  State.counters["sqlite_Mstr/s"] =
      double(Strings.size()) * double(State.iterations()) / Sqlite / 1e6;
  State.counters["ratio"] = Engine / Sqlite;
}

BENCHMARK_CAPTURE(LikeBesideSqlite, Prefix, "ab%")->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LikeBesideSqlite, Contains, "%xy%")->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LikeBesideSqlite, TwoPieces, "%q%zz%")->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LikeBesideSqlite, Suffix, "%kq")->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LikeBesideSqlite, Underscores, "_b%c_")->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LikeBesideSqlite, Escaped, "%a\\%%")->UseManualTime()->Iterations(5);

}  // namespace
