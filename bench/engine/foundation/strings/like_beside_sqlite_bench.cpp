// LIKE over one million value strings beside SQLite's sqlite3_strlike on the
// same strings and patterns in the same run, with the ratio of the two times
// (below 1: the engine is faster). Values and patterns are lower-case, where
// SQLite's case folding and the engine's comparison agree, and both must find
// the same number of matches. Each pattern runs under the byte locale and
// under a Windows locale, whose comparison goes through its class table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/strings/pattern_match.h"
#include "tests/support/elapsed.h"
#include "tests/support/thread_cpu_time.h"

namespace {

using vorlex::testing::SecondsOf;
using vorlex::testing::ThreadSecondsOf;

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

// Each iteration times both sides once, the engine first on even iterations
// and SQLite first on odd ones. Each side's fastest pass is its figure, in
// processor time of this thread ("ratio") and in wall time ("wall_ratio");
// the first is the one a busy machine does not disturb.
void LikeBesideSqlite(benchmark::State& State, const char* Pattern, std::int32_t LocaleID) {
  const std::vector<std::string>& Strings = Values();
  double Engine = 1e9, Sqlite = 1e9, EngineWall = 1e9, SqliteWall = 1e9;
  int Pass = 0;
  for (auto _ : State) {
    int Ours = 0, Theirs = 0;
    const auto TimeEngine = [&] {
      double Cpu = 0;
      const double Wall = SecondsOf([&] {
        Cpu = ThreadSecondsOf([&] {
          for (const std::string& Value : Strings)
            Ours += vorlex::LikeString(LocaleID, Value.c_str(), Pattern, '\\');
        });
      });
      Engine = std::min(Engine, Cpu);
      EngineWall = std::min(EngineWall, Wall);
      State.SetIterationTime(Cpu);
    };
    const auto TimeSqlite = [&] {
      double Cpu = 0;
      const double Wall = SecondsOf([&] {
        Cpu = ThreadSecondsOf([&] {
          for (const std::string& Value : Strings)
            Theirs += sqlite3_strlike(Pattern, Value.c_str(), '\\') == 0;
        });
      });
      Sqlite = std::min(Sqlite, Cpu);
      SqliteWall = std::min(SqliteWall, Wall);
    };
    if (Pass++ % 2 == 0) {
      TimeEngine();
      TimeSqlite();
    } else {
      TimeSqlite();
      TimeEngine();
    }
    if (Ours != Theirs) State.SkipWithError("the match counts differ");
  }
  State.counters["engine_Mstr/s"] = double(Strings.size()) / Engine / 1e6;
  State.counters["sqlite_Mstr/s"] = double(Strings.size()) / Sqlite / 1e6;
  State.counters["ratio"] = Engine / Sqlite;
  State.counters["wall_ratio"] = EngineWall / SqliteWall;
}

// Every pattern shape under each locale.
const bool Registered = [] {
  const std::pair<const char*, const char*> Shapes[] = {
      {"Prefix", "ab%"}, {"Contains", "%xy%"},     {"TwoPieces", "%q%zz%"},
      {"Suffix", "%kq"}, {"Underscores", "_b%c_"}, {"Escaped", "%a\\%%"}};
  const std::pair<const char*, std::int32_t> Locales[] = {{"Bytes", 0}, {"EnglishUS", 0x0409}};
  for (const auto& [Shape, Pattern] : Shapes) {
    for (const auto& [Locale, LocaleID] : Locales) {
      const std::string Name = std::string("LikeBesideSqlite/") + Shape + "/" + Locale;
      benchmark::RegisterBenchmark(Name.c_str(), LikeBesideSqlite, Pattern, LocaleID)
          ->UseManualTime()
          ->Iterations(8);
    }
  }
  return true;
}();

}  // namespace
