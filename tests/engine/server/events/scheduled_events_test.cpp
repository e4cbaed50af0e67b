// Scheduled events under a fixed clock: months of checks are simulated by
// stepping the clock and calling the check, and the runs the host was asked
// for are compared with the days and times the rules give.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/server/config/configuration.h"
#include "engine/server/events/scheduled_events.h"
#include "engine/server/log/server_log.h"
#include "tests/engine/server/dataserver/server_fixture.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/utc_zone.h"

namespace vorlex::testing {
namespace {

using TInstant = std::chrono::system_clock::time_point;

// Goes through sys_days, which counts in UTC, so the result matches local time only while a
// TUtcZone is in force. An hour past 23 carries into the next day.
TInstant At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0) {
  using namespace std::chrono;
  return sys_days(year(Year) / month(static_cast<unsigned>(Month)) /
                  day(static_cast<unsigned>(Day))) +
         hours(Hour) + minutes(Minute) + seconds(Second);
}

// Splits the instant at midnight and cuts the rest down to whole minutes. 02:00:40 leaves 7240
// seconds, which become 120 minutes and print as 02:00, so expected runs never show the seconds of
// a check.
std::string Text(TInstant Instant) {
  using namespace std::chrono;
  const auto Day = floor<days>(Instant);
  const year_month_day Date(Day);
  const auto Time = duration_cast<minutes>(Instant - Day).count();
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%04d-%02u-%02u %02d:%02d", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()),
                static_cast<int>(Time / 60), static_cast<int>(Time % 60));
  return Buffer;
}

// A date-time value (days from 1899-12-30) of a date and a time of day.
double DateValue(int Year, int Month, int Day) {
  // Midnight gives a whole number, such as 46388 for 2027-01-01, to which a TimeValue can be added
  // as the fraction of the day.
  return OSInstantToDateTime(At(Year, Month, Day));
}
double TimeValue(int Hour, int Minute, int Second = 0) {
  // The 3600.0 keeps the sum in floating point. 09:00 is 32400 / 86400 = 0.375, and 23:59:59 falls
  // just short of 1, so it stays on its own day.
  return (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

// What the simulated host does with a run: sets Completed to true, sets it to false, or throws
// before setting it.
enum class TOutcome { Completes, DoesNotComplete, Raises };

// Collects what the engine logs. The two vectors run in parallel, so a message and its category
// share an index.
struct TLogged {
  static bool Hook(std::intptr_t Owner, const TDataLogRecord& Record) {
    // Owner is the address of the fixture's Logged, handed over as an integer in SetUp, so that
    // object must stay in place while the hook can be called.
    auto& Self = *reinterpret_cast<TLogged*>(Owner);
    // Event runs happen on other threads. One lock around both additions keeps the indexes
    // matched; the tests read the vectors without it, after WaitForRuns has returned.
    std::lock_guard<std::mutex> Guard(Self.Lock);
    Self.Messages.push_back(Record.Message);
    Self.Categories.push_back(Record.Category);
    return true;
  }
  std::mutex Lock;
  std::vector<std::string> Messages;
  std::vector<std::uint8_t> Categories;
};

class ScheduledEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh.Engine().SetServerEngine(true);
    Fresh.Engine().SetServerLogEventCallback(reinterpret_cast<std::intptr_t>(&Logged),
                                             TLogged::Hook);
    TConfigurationOptions Options;
    Options.FileName = Fresh.Directory() / "dbsrvr.scf";
    Configuration = std::make_unique<TConfiguration>(std::move(Options));
    Configuration->ReadFromFile();
    Log = std::make_unique<TServerLog>(Fresh.Engine());
  }
  void TearDown() override { Fresh.Engine().SetServerEngine(false); }

  // Checks once at every Step from From to To (both included), letting each
  // launched run end before the next check; the instants at which the host
  // was asked to run the event.
  std::vector<std::string> Simulate(const TConfigEventSettings& Settings, TOutcome Outcome,
                                    TInstant From, TInstant To, std::chrono::minutes Step) {
    // Adds the event under a fixed name, so a caller that simulates more than once deletes Job in
    // between and each case starts without an earlier run.
    EXPECT_TRUE(Configuration->AddEvent("Job", Settings));
    std::vector<std::string> Runs;
    // The callback runs on a launched thread and writes to Runs without a lock. That works because
    // the loop waits for each run before going on, and Runs is declared first and so outlives
    // Events.
    TScheduledEvents Events(*Configuration, *Log, [&](const std::string& Name, bool& Completed) {
      EXPECT_EQ(Name, "Job");
      Runs.push_back(Text(OSClockNow()));
      // Thrown after the instant is recorded, so a run that raises is still counted as asked for.
      if (Outcome == TOutcome::Raises) throw std::runtime_error("disk full");
      Completed = Outcome == TOutcome::Completes;
    });
    for (TInstant Now = From; Now <= To; Now += Step) {
      // The scope lasts until the end of the iteration, after the wait, so the callback reads this
      // same instant from OSClockNow.
      TFixedClockScope Clock(Now);
      Events.CheckForScheduledEvents();
      // Without the wait, the next check could find Job still in progress and pass over it, and
      // the list of runs would depend on thread timing.
      Events.WaitForRuns();
    }
    return Runs;
  }

  // Returns 0 when no run has completed. Last starts at -1 and InProgress at true, values a
  // successful read should replace, so a call that fills in nothing does not pass for an idle
  // event that never ran.
  double LastRun() {
    TConfigEventSettings Settings;
    double Last = -1;
    bool InProgress = true;
    EXPECT_TRUE(Configuration->GetEvent("Job", Settings, Last, InProgress));
    EXPECT_FALSE(InProgress);
    return Last;
  }

  // Local time is UTC, so the fixed instants are local too.
  TUtcZone Zone;
  // Declared before the configuration and the log, so the engine that the log was built on is
  // destroyed after them.
  TFreshEngine Fresh;
  TLogged Logged;
  std::unique_ptr<TConfiguration> Configuration;
  std::unique_ptr<TServerLog> Log;
};

// A plan valid on every day of 2027, with times given as fractions of a day. Weekdays, months and
// the day of the month are left for the caller to set where the run type uses them.
TConfigEventSettings Plan(TEventRunType RunType, double StartTime, double EndTime,
                          std::uint16_t Interval = 1) {
  TConfigEventSettings S;
  S.RunType = RunType;
  S.StartDate = DateValue(2027, 1, 1);
  S.EndDate = DateValue(2027, 12, 31);
  S.StartTime = StartTime;
  S.EndTime = EndTime;
  S.Interval = Interval;
  return S;
}

TEST_F(ScheduledEventsTest, RunsFallWhereTheRulesPutThem) {
  const double AllDayEnd = TimeValue(23, 59, 59);
  struct TCase {
    const char* What;
    TConfigEventSettings Settings;
    TOutcome Outcome;
    TInstant From, To;
    // The step has to land inside the window. The Friday case can use 360 minutes because its
    // window is the whole day, while the one-hour window of the 15th needs 20.
    int StepMinutes;
    std::vector<std::string> Runs;
  };
  TConfigEventSettings Monday = Plan(rtWeekly, 0, AllDayEnd);
  // Days counts from Sunday as 0, so index 1 is Monday; 2027-03-01 is the first Monday after the
  // checks begin.
  Monday.Days[1] = true;
  // With a 20-minute step, the checks at 08:00, 08:20, 08:40 and 09:00 all fall in this window,
  // yet only the first may launch a run.
  TConfigEventSettings Fifteenth = Plan(rtMonthly, TimeValue(8, 0), TimeValue(9, 0));
  Fifteenth.DayOfMonth = 15;
  Fifteenth.Months.fill(true);
  TConfigEventSettings LastFriday = Plan(rtMonthly, 0, AllDayEnd);
  // A value above 31 is no date; with DayOfWeek it picks the last such weekday of the month.
  // DayOfWeek counts Sunday as 1, unlike Days, so 6 is Friday. Months counts from 0, so 0 and 2
  // are January and March, giving January 29 and March 26.
  LastFriday.DayOfMonth = 36;
  LastFriday.DayOfWeek = 6;
  LastFriday.Months[0] = LastFriday.Months[2] = true;
  TConfigEventSettings Ended = Plan(rtDaily, 0, AllDayEnd);
  // The plan ends the day before the first check on March 1, so it is never due.
  Ended.EndDate = DateValue(2027, 2, 28);
  TConfigEventSettings Unknown = Plan(rtDaily, 0, AllDayEnd);
  Unknown.RunType = static_cast<TEventRunType>(9);

  // Both ends of a window belong to it: the uncompleted event still runs at 17:00 but not at
  // 17:01. The daily case checks 40 seconds past each minute, so its first check inside the window
  // is at 02:00:40, listed as 02:00. In the midnight case the start, 23:00, is later than the end,
  // 01:00, and no time of day is both after the one and before the other.
  const std::vector<TCase> Cases = {
      {"once, completed: never again",
       Plan(rtOnce, TimeValue(9, 0), TimeValue(17, 0)),
       TOutcome::Completes,
       At(2027, 3, 1),
       At(2027, 3, 3),
       60,
       {"2027-03-01 09:00"}},
      {"once, not completed: every minute inside its window",
       Plan(rtOnce, TimeValue(9, 0), TimeValue(17, 0)),
       TOutcome::DoesNotComplete,
       At(2027, 3, 1, 16, 57),
       At(2027, 3, 1, 17, 5),
       1,
       {"2027-03-01 16:57", "2027-03-01 16:58", "2027-03-01 16:59", "2027-03-01 17:00"}},
      {"daily from the start of its window, not from the completed run",
       Plan(rtDaily, TimeValue(2, 0), TimeValue(23, 0)),
       TOutcome::Completes,
       At(2027, 3, 1, 1, 0, 40),
       At(2027, 3, 3, 3, 0),
       1,
       {"2027-03-01 02:00", "2027-03-02 02:00", "2027-03-03 02:00"}},
      {"weekly on Mondays",
       Monday,
       TOutcome::Completes,
       At(2027, 2, 26),
       At(2027, 3, 23),
       60,
       {"2027-03-01 00:00", "2027-03-08 00:00", "2027-03-15 00:00", "2027-03-22 00:00"}},
      {"monthly on the 15th, once a day though the run ends in the first minute",
       Fifteenth,
       TOutcome::Completes,
       At(2027, 1, 1),
       At(2027, 4, 1),
       20,
       {"2027-01-15 08:00", "2027-02-15 08:00", "2027-03-15 08:00"}},
      {"monthly on the last Friday of January and March",
       LastFriday,
       TOutcome::Completes,
       At(2027, 1, 1),
       At(2027, 4, 30, 18),
       360,
       {"2027-01-29 00:00", "2027-03-26 00:00"}},
      {"every two hours",
       Plan(rtHourly, 0, AllDayEnd, 2),
       TOutcome::Completes,
       At(2027, 3, 1),
       At(2027, 3, 1, 6),
       30,
       {"2027-03-01 00:00", "2027-03-01 02:00", "2027-03-01 04:00", "2027-03-01 06:00"}},
      {"a window across midnight never holds",
       Plan(rtDaily, TimeValue(23, 0), TimeValue(1, 0)),
       TOutcome::Completes,
       At(2027, 3, 1),
       At(2027, 3, 3),
       30,
       {}},
      {"an end date before today",
       Ended,
       TOutcome::Completes,
       At(2027, 3, 1),
       At(2027, 3, 3),
       60,
       {}},
      {"a run type of none of the five",
       Unknown,
       TOutcome::Completes,
       At(2027, 3, 1),
       At(2027, 3, 2),
       60,
       {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    EXPECT_EQ(Simulate(Case.Settings, Case.Outcome, Case.From, Case.To,
                       std::chrono::minutes(Case.StepMinutes)),
              Case.Runs);
    // Skipped when no run was expected. Otherwise a last run other than 0 must appear exactly when
    // the host completed the event.
    if (!Case.Runs.empty()) {
      EXPECT_EQ(LastRun() != 0, Case.Outcome == TOutcome::Completes);
    }
    // The cases share one configuration, and a last run left behind would decide whether the next
    // Job is due.
    Configuration->DeleteEvent("Job");
  }
}

TEST_F(ScheduledEventsTest, EachRunIsLoggedAndOnlyACompletedOneBecomesTheLastRun) {
  struct TCase {
    TOutcome Outcome;
    const char* Ending;
    std::uint8_t Category;
  };
  for (const TCase Case :
       {TCase{TOutcome::Completes, "Scheduled event Job completed", 0},
        TCase{TOutcome::DoesNotComplete, "Scheduled event Job did not complete", 1},
        TCase{TOutcome::Raises, "Scheduled event Job error [disk full]", 2}}) {
    // The cases also share one log, so the previous messages go before the exact comparison below.
    Logged.Messages.clear();
    Logged.Categories.clear();
    // From and To are equal, so there is a single check, at 06:30, and one run at most.
    EXPECT_EQ(Simulate(Plan(rtDaily, TimeValue(6, 0), TimeValue(7, 0)), Case.Outcome,
                       At(2027, 5, 3, 6, 30), At(2027, 5, 3, 6, 30), std::chrono::minutes(1))
                  .size(),
              1u);
    EXPECT_EQ(Logged.Messages,
              (std::vector<std::string>{"Scheduled event Job started", Case.Ending}));
    EXPECT_EQ(Logged.Categories, (std::vector<std::uint8_t>{0, Case.Category}));
    // The run counts from the start of its window on its day.
    EXPECT_EQ(LastRun(),
              Case.Outcome == TOutcome::Completes ? DateValue(2027, 5, 3) + TimeValue(6, 0) : 0);
    Configuration->DeleteEvent("Job");
  }
}

TEST_F(ScheduledEventsTest, AnEventInProgressIsNotLaunchedAgain) {
  ASSERT_TRUE(Configuration->AddEvent("Job", Plan(rtHourly, 0, TimeValue(23, 59, 59))));
  // Holds the launched run open. It and Calls are declared before Events, so they outlive the
  // thread that uses them.
  std::atomic<bool> Release{false};
  std::atomic<int> Calls{0};
  TScheduledEvents Events(*Configuration, *Log, [&](const std::string&, bool& Completed) {
    ++Calls;
    while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Completed = true;
  });
  TFixedClockScope Clock(At(2027, 3, 1, 10));
  Events.CheckForScheduledEvents();
  // Release is still false, so the first run cannot have ended and this check meets an event in
  // progress.
  Events.CheckForScheduledEvents();
  // Must come before the wait, which would otherwise never return. A second run wrongly launched
  // would end here too and show up in Calls.
  Release = true;
  Events.WaitForRuns();
  EXPECT_EQ(Calls, 1);
}

// The server runs its events through the engine's hook, and a run still
// asking the host ends before the server is freed.
class ServerEventsTest : public ServerTest {};

// At namespace scope because SlowHook is a plain function and cannot capture a local variable.
std::atomic<bool> RunEnded{false};

bool SlowHook(std::intptr_t, const std::string&, bool& Completed) {
  // Long enough for the test to reach Reset while the hook is still busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Completed = true;
  // Set after the sleep, so true means the hook got through its delay and did not merely start.
  RunEnded = true;
  return true;
}

// First the event runs with no hook and stays uncompleted, which leaves this once-only event due
// for a second check at the same fixed time. That second run is still busy when the engine is
// reset.
TEST_F(ServerEventsTest, WithoutAHookAnEventDoesNotCompleteAndRunsEndBeforeTheServerGoes) {
  TUtcZone Zone;
  TDataEngine& E = Engine->Engine();
  TServerEventPlan Event{.Description = "",
                         .RunType = rtOnce,
                         .StartDate = DateValue(2027, 1, 1),
                         .EndDate = DateValue(2027, 12, 31),
                         .StartTime = 0,
                         .EndTime = TimeValue(23, 59, 59)};
  E.AddServerEvent("Job", Event);
  TFixedClockScope Clock(At(2027, 6, 1, 12));
  Server().CheckForScheduledEvents();
  // Makes the log message final and ends the first run, so the later check does not pass over the
  // event as in progress.
  Server().ScheduledEvents().WaitForRuns();
  EXPECT_TRUE(Log.Has("Scheduled event Job did not complete"));

  RunEnded = false;
  E.SetServerScheduledEventCallback(0, SlowHook);
  Server().CheckForScheduledEvents();
  // No WaitForRuns comes first: Reset itself has to wait for the run, which the flag shows on the
  // next line. The server is not used after this.
  E.Reset();
  EXPECT_TRUE(RunEnded);
  EXPECT_TRUE(Log.Has("Scheduled event Job completed"));
}

// A run type the engine does not know is kept as the administrator gave it
// and never runs; the same plan as a monthly event would run.
TEST_F(ServerEventsTest, AnUnknownRunTypeIsKeptAndNeverDue) {
  TUtcZone Zone;
  TDataEngine& E = Engine->Engine();
  TServerEventPlan Event{.Description = "",
                         .RunType = 7,
                         .StartDate = DateValue(2027, 1, 1),
                         .EndDate = DateValue(2027, 12, 31),
                         .StartTime = 0,
                         .EndTime = TimeValue(23, 59, 59),
                         .DayOfMonth = 1};
  Event.Months.fill(true);
  E.AddServerEvent("Odd", Event);
  // Only the run type differs between the two plans. June 1 matches DayOfMonth 1 with every month
  // set, so Monthly running shows that nothing else in the plan holds Odd back.
  Event.RunType = rtMonthly;
  E.AddServerEvent("Monthly", Event);
  TServerEventPlan Got;
  double LastRun = 0;
  // Event already says rtMonthly by now, so reading 7 also shows that the engine keeps its own
  // copy.
  E.GetServerEvent("Odd", Got, LastRun);
  EXPECT_EQ(Got.RunType, 7);
  TFixedClockScope Clock(At(2027, 6, 1, 12));
  Server().CheckForScheduledEvents();
  // Once the runs have ended, the missing start message for Odd is final and not just late.
  Server().ScheduledEvents().WaitForRuns();
  EXPECT_TRUE(Log.Has("Scheduled event Monthly started"));
  EXPECT_FALSE(Log.Has("Scheduled event Odd started"));
  // Read again to show that the check did not rewrite the unknown type.
  E.GetServerEvent("Odd", Got, LastRun);
  EXPECT_EQ(Got.RunType, 7);
}

}  // namespace
}  // namespace vorlex::testing
