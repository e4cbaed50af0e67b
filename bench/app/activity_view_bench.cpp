// The main window's activity list over a data folder of N activities of one
// project, each with notes as a user writes them (a short line on most, 2 KB
// on one in fifty): the real program (data module, forms and main window)
// shown on the offscreen platform, the project chosen as the user chooses it,
// and then
//  - SwitchToAllActivity: from the (empty) "Today" view to "All Activity",
//    the list filled and the window painted;
//  - SwitchToYear: from the (empty) "Today" view to "This Year", on a folder
//    whose N activities all lie in the year of the program's (fixed) today;
//  - StopInAllActivity: STOP while "All Activity" is shown, the activity
//    stored and the list and summary refreshed and painted;
//  - StartInAllActivity: START while "All Activity" is shown;
//  - StartToWindow: the program started on the folder (engine, data module,
//    main window and forms) up to its window shown and painted;
//  - PickProject: the first choice of the project after a start, its
//    details, summary and list of today shown and painted.
// Times are wall-clock milliseconds of one step. The aims: a switch under
// 300 ms with 10,000 activities and under 500 ms with 100,000; a STOP under
// 300 ms with 10,000 and under 1 s with 100,000; a start to the window and a
// project's first pick each under 1 s with 100,000.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/main/activity_grid.h"
#include "app/main/dialogs.h"
#include "app/main/main_window.h"
#include "app/startup/startup.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/foundation/os/os_clock.h"
#include "platform/data/field.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

// Answers every question with Yes and shows nothing.
class TQuietDialogs : public TDialogs {
 public:
  void Information(QWidget*, const std::string&) override {}
  void Warning(QWidget*, const std::string&) override {}
  void Error(QWidget*, const std::string& Text) override {
    std::fprintf(stderr, "error: %s\n", Text.c_str());
  }
  bool Confirm(QWidget*, const std::string&) override { return true; }
  void Notice(const std::string&, const std::string&) override {}
};

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int Argc = 1;
  static char Name[] = "hourloom-bench";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
}

// Where a folder's activities lie: PerDay a day on the days before Today,
// so that "Today" is empty and the list is long.
struct TSpread {
  std::chrono::sys_days Today;
  int PerDay;
  bool operator<(const TSpread& Other) const {
    return Today != Other.Today ? Today < Other.Today : PerDay < Other.PerDay;
  }
};

// The real today, twenty activities a day.
TSpread Recent() {
  return {std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()), 20};
}

// A fixed today, 31 December 2025, with 300 activities a day: 100,000 fill
// the year before it.
constexpr std::chrono::sys_days YearEnd =
    std::chrono::sys_days(std::chrono::year(2025) / std::chrono::December / 31);
TSpread WithinYear() {
  return {YearEnd, 300};
}

// Activity N: one hour starting at 09:00 on the day N / PerDay before Today.
std::string DayOf(int N, const TSpread& Spread) {
  const std::chrono::year_month_day Date(Spread.Today - std::chrono::days(1 + N / Spread.PerDay));
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02u", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()));
  return Text;
}

// Activity N's notes: a short line, or 2 KB of text on one in fifty.
std::string NotesOf(int N) {
  if (N % 50 != 7) return "Weeded bed " + std::to_string(N);
  std::string Long;
  while (Long.size() < 2048)
    Long += "Turned the compost and weeded row " + std::to_string(N) + ". ";
  return Long.substr(0, 2048);
}

void StoreActivities(TDM& DM, int Count, const TSpread& Spread) {
  auto Exec = [](const std::string& SQL) { ShortQuery(false, {SQL})->ExecSQL(); };
  Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'Standard', 45)");
  Exec(
      "INSERT INTO project (title, details, clientID, billingID, status, created) VALUES "
      "('Garden', 'Dig', 0, 1, 1, '2024-01-01')");
  DM.TallybookDatabase().StartTransaction();
  auto Query = ShortQuery(true, {"SELECT * FROM activity"});
  Query->Open();
  for (int N = 0; N < Count; ++N) {
    Query->Insert();
    Query->FieldByName("projectID")->SetAsInteger(1);
    const std::string Day = DayOf(N, Spread);
    Query->FieldByName("activefrom")->SetAsString(Day + " 09:00:00");
    Query->FieldByName("activeto")->SetAsString(Day + " 10:00:00");
    Query->FieldByName("notes")->SetAsString(NotesOf(N));
    Query->FieldByName("perhour")->SetAsCurrency(450000);
    Query->FieldByName("totalhoursasdec")->SetAsFloat(1.0);
    Query->FieldByName("username")->SetAsString("bench");
    Query->Post();
  }
  Query->Close();
  DM.TallybookDatabase().Commit();
}

// One data folder per size and spread, made on first use and kept for the
// run.
const std::string& FolderOf(int Count, const TSpread& Spread = Recent()) {
  static std::map<std::pair<int, TSpread>, std::unique_ptr<testing::TempDir>> Folders;
  auto& Folder = Folders[{Count, Spread}];
  if (!Folder) {
    Folder = std::make_unique<testing::TempDir>();
    TQuietDialogs Dialogs;
    TStartupOptions Options;
    Options.Home = Folder->Path();
    THourloom Program(ResolveProgramFolder(Options), Dialogs);
    StoreActivities(Program.DM(), Count, Spread);
  }
  return Folder->Path();
}

// The program started on the folder and its window shown; with Pick,
// "Garden" chosen as well.
class TShownProgram {
 public:
  explicit TShownProgram(int Count, bool Pick = true, const TSpread& Spread = Recent()) {
    EnsureApplication();
    TStartupOptions Options;
    Options.Home = FolderOf(Count, Spread);
    FProgram = std::make_unique<THourloom>(ResolveProgramFolder(Options), FDialogs);
    TMain& Window = Main();
    Window.resize(900, 600);
    Window.show();
    QApplication::processEvents();
    if (Pick) PickGarden();
  }
  TMain& Main() { return FProgram->Main(); }
  void PickGarden() {
    Main().ProjectComboBox()->setCurrentIndex(0);
    Main().ProjectComboBoxChange();
    QApplication::processEvents();
  }
  void ChoosePeriod(int Item) {
    Main().ActivityRadioGroup()->button(Item)->click();
    QApplication::processEvents();
  }
  void PressStartStop() {
    Main().StartBtnClick();
    QApplication::processEvents();
  }

 private:
  TQuietDialogs FDialogs;
  std::unique_ptr<THourloom> FProgram;
};

constexpr int TodayItem = 0;
constexpr int YearItem = 3;
constexpr int AllActivityItem = 4;

void SwitchToAllActivity(benchmark::State& State) {
  TShownProgram Program(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    State.PauseTiming();
    Program.ChoosePeriod(TodayItem);
    State.ResumeTiming();
    Program.ChoosePeriod(AllActivityItem);
  }
  State.counters["rows"] = Program.Main().ActivityGrid()->RowCount();
}

void SwitchToYear(benchmark::State& State) {
  // The program's today is the day after the folder's newest activities.
  const TFixedClockScope Clock(std::chrono::sys_days(YearEnd) + std::chrono::hours(12));
  TShownProgram Program(static_cast<int>(State.range(0)), true, WithinYear());
  for (auto _ : State) {
    State.PauseTiming();
    Program.ChoosePeriod(TodayItem);
    State.ResumeTiming();
    Program.ChoosePeriod(YearItem);
  }
  State.counters["rows"] = Program.Main().ActivityGrid()->RowCount();
}

void StopInAllActivity(benchmark::State& State) {
  TShownProgram Program(static_cast<int>(State.range(0)));
  Program.ChoosePeriod(AllActivityItem);
  for (auto _ : State) {
    State.PauseTiming();
    Program.PressStartStop();
    State.ResumeTiming();
    Program.PressStartStop();
  }
  State.counters["rows"] = Program.Main().ActivityGrid()->RowCount();
}

void StartInAllActivity(benchmark::State& State) {
  TShownProgram Program(static_cast<int>(State.range(0)));
  Program.ChoosePeriod(AllActivityItem);
  for (auto _ : State) {
    Program.PressStartStop();
    State.PauseTiming();
    Program.PressStartStop();
    State.ResumeTiming();
  }
}

void StartToWindow(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  EnsureApplication();
  FolderOf(Count);
  for (auto _ : State) {
    auto Program = std::make_unique<TShownProgram>(Count, false);
    State.PauseTiming();
    Program.reset();
    State.ResumeTiming();
  }
}

void PickProject(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  for (auto _ : State) {
    State.PauseTiming();
    auto Program = std::make_unique<TShownProgram>(Count, false);
    State.ResumeTiming();
    Program->PickGarden();
    State.PauseTiming();
    Program.reset();
    State.ResumeTiming();
  }
}

BENCHMARK(SwitchToAllActivity)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchToYear)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StopInAllActivity)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartInAllActivity)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StartToWindow)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PickProject)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
