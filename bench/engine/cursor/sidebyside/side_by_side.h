// The side-by-side harness: each row of the comparison is one operation
// measured twice in the same run, once on this engine and once on SQLite,
// over the same seeded rows at each table size. A row is a name and two
// functions (one per side) that run the operation for a benchmark state and
// count what they did with SetItemsProcessed; the harness registers them
// for every size, runs them, and prints and writes as CSV both rates and
// their ratio (engine over SQLite: above 1 means the engine is faster),
// beside its inverse, the engine's time over SQLite's time (below 1 means
// the engine is faster). Rows that count their costs per row (the counters
// named in CostCounters) show them for both sides in further columns.
//
// Options, as arguments or from the environment:
//   --rows=N[,N...]  or VORLEX_SIDEBYSIDE_ROWS  table sizes (default 10000,100000)
//   --csv=PATH       or VORLEX_SIDEBYSIDE_CSV   CSV output (default sidebyside.csv)
// Every other argument goes to Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace vorlex::sidebyside {

// One operation of the comparison: Engine and Lite run it on the table of
// State.range(0) rows.
struct TRow {
  const char* Name;
  void (*Engine)(benchmark::State& State);
  void (*Lite)(benchmark::State& State);
};

// Rows that the benchmark's other files define: each such file adds its
// rows with one TMoreRows object at namespace scope, and they run after the
// rows of the main file.
inline std::vector<TRow>& MoreRows() {
  static std::vector<TRow> Rows;
  return Rows;
}
struct TMoreRows {
  explicit TMoreRows(std::initializer_list<TRow> Rows) {
    MoreRows().insert(MoreRows().end(), Rows.begin(), Rows.end());
  }
};

struct TOptions {
  std::vector<std::int64_t> Sizes = {10000, 100000};
  std::string CsvPath = "sidebyside.csv";
};

inline std::vector<std::int64_t> ParseSizes(const std::string& Text) {
  std::vector<std::int64_t> Sizes;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find(',', At);
    if (End == std::string::npos) End = Text.size();
    const std::int64_t Size = std::atoll(Text.substr(At, End - At).c_str());
    if (Size > 0) Sizes.push_back(Size);
    At = End + 1;
  }
  return Sizes;
}

// Takes the harness's own options out of argv (the environment first, the
// arguments over it).
inline TOptions TakeOptions(int& Argc, char** Argv) {
  TOptions Options;
  if (const char* Rows = std::getenv("VORLEX_SIDEBYSIDE_ROWS")) {
    if (std::vector<std::int64_t> Sizes = ParseSizes(Rows); !Sizes.empty()) Options.Sizes = Sizes;
  }
  if (const char* Csv = std::getenv("VORLEX_SIDEBYSIDE_CSV")) Options.CsvPath = Csv;
  int Kept = 1;
  for (int i = 1; i < Argc; ++i) {
    const std::string Arg = Argv[i];
    if (Arg.rfind("--rows=", 0) == 0) {
      if (std::vector<std::int64_t> Sizes = ParseSizes(Arg.substr(7)); !Sizes.empty())
        Options.Sizes = Sizes;
    } else if (Arg.rfind("--csv=", 0) == 0) {
      Options.CsvPath = Arg.substr(6);
    } else {
      Argv[Kept++] = Argv[i];
    }
  }
  Argc = Kept;
  return Options;
}

// The per-row costs a row may report, each shown for both sides: the
// counter's name and the short heading of its summary columns (with _e for
// the engine's column and _s for SQLite's).
struct TCostCounter {
  const char* Name;
  const char* Heading;
};
inline constexpr TCostCounter CostCounters[] = {{"allocs_per_row", "allocs"},
                                                {"syscalls_per_row", "sys"},
                                                {"reads_per_row", "reads"},
                                                {"writes_per_row", "writes"},
                                                {"wbytes_per_row", "wbytes"}};

// The console report, with every run's items per second and cost counters
// kept by name. With --benchmark_repetitions the median of the repetitions
// stands for the run (it is reported after them and replaces the last one),
// so that one disturbed repetition does not make the ratio.
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      if (R.error_occurred) continue;
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "median") continue;
      const std::string Name = R.run_name.str();
      const auto Rate = R.counters.find("items_per_second");
      if (Rate != R.counters.end()) Rates[Name] = Rate->second.value;
      for (const TCostCounter& Counter : CostCounters) {
        const auto Cost = R.counters.find(Counter.Name);
        if (Cost != R.counters.end()) Costs[Name][Counter.Name] = Cost->second.value;
      }
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  // The counter Name of the run OfRun, or a negative value when it has none.
  double Cost(const std::string& OfRun, const char* Name) const {
    const auto Found = Costs.find(OfRun);
    if (Found == Costs.end()) return -1;
    const auto Value = Found->second.find(Name);
    return Value == Found->second.end() ? -1 : Value->second;
  }
  std::map<std::string, double> Rates;
  std::map<std::string, std::map<std::string, double>> Costs;
};

// A cost for the summary table (blank when the run has none) and for the
// CSV (empty then).
inline void PrintCost(double Value) {
  if (Value < 0)
    std::printf(" %9s", "");
  else
    std::printf(" %9.2f", Value);
}
inline void WriteCost(std::FILE* Csv, double Value) {
  if (Value < 0)
    std::fprintf(Csv, ",");
  else
    std::fprintf(Csv, ",%.3f", Value);
}

inline std::string RunName(const TRow& Row, const char* Side, std::int64_t Size) {
  return std::string(Row.Name) + "/" + Side + "/" + std::to_string(Size);
}

// Registers every row at every size, runs what the filter selects, then
// prints the table of rates and ratios and writes it to the CSV file.
inline int RunSideBySide(std::vector<TRow> Rows, int Argc, char** Argv) {
  const TOptions Options = TakeOptions(Argc, Argv);
  Rows.insert(Rows.end(), MoreRows().begin(), MoreRows().end());
  for (const TRow& Row : Rows) {
    for (std::int64_t Size : Options.Sizes) {
      benchmark::RegisterBenchmark((std::string(Row.Name) + "/engine").c_str(), Row.Engine)
          ->Arg(Size);
      benchmark::RegisterBenchmark((std::string(Row.Name) + "/sqlite").c_str(), Row.Lite)
          ->Arg(Size);
    }
  }
  benchmark::Initialize(&Argc, Argv);
  if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;
  TCollectingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();

  std::FILE* Csv = std::fopen(Options.CsvPath.c_str(), "w");
  if (Csv != nullptr) {
    std::fprintf(Csv, "row,rows,engine_per_second,sqlite_per_second,ratio,time_ratio");
    for (const TCostCounter& Counter : CostCounters)
      std::fprintf(Csv, ",engine_%s,sqlite_%s", Counter.Name, Counter.Name);
    std::fprintf(Csv, "\n");
  }
  std::printf("\n%-28s %8s %16s %16s %9s %9s", "row", "rows", "engine/s", "sqlite/s", "ratio",
              "time e/s");
  for (const TCostCounter& Counter : CostCounters)
    std::printf(" %9s %9s", (std::string(Counter.Heading) + "_e").c_str(),
                (std::string(Counter.Heading) + "_s").c_str());
  std::printf("\n");
  for (const TRow& Row : Rows) {
    for (std::int64_t Size : Options.Sizes) {
      const auto Engine = Reporter.Rates.find(RunName(Row, "engine", Size));
      const auto Lite = Reporter.Rates.find(RunName(Row, "sqlite", Size));
      if (Engine == Reporter.Rates.end() || Lite == Reporter.Rates.end()) continue;
      const double Ratio = Lite->second > 0 ? Engine->second / Lite->second : 0;
      const double TimeRatio = Ratio > 0 ? 1 / Ratio : 0;
      // Two decimals for the rates and three for the ratio, so that slow rows
      // (below one per second, or below a hundredth of the peer) still show.
      std::printf("%-28s %8lld %16.2f %16.2f %8.3fx %9.3f", Row.Name, static_cast<long long>(Size),
                  Engine->second, Lite->second, Ratio, TimeRatio);
      if (Csv != nullptr)
        std::fprintf(Csv, "%s,%lld,%.3f,%.3f,%.5f,%.5f", Row.Name, static_cast<long long>(Size),
                     Engine->second, Lite->second, Ratio, TimeRatio);
      for (const TCostCounter& Counter : CostCounters) {
        const double EngineCost = Reporter.Cost(Engine->first, Counter.Name);
        const double LiteCost = Reporter.Cost(Lite->first, Counter.Name);
        PrintCost(EngineCost);
        PrintCost(LiteCost);
        if (Csv != nullptr) {
          WriteCost(Csv, EngineCost);
          WriteCost(Csv, LiteCost);
        }
      }
      std::printf("\n");
      if (Csv != nullptr) std::fprintf(Csv, "\n");
    }
  }
  if (Csv != nullptr) std::fclose(Csv);
  std::printf("CSV: %s\n", Options.CsvPath.c_str());
  return 0;
}

}  // namespace vorlex::sidebyside
