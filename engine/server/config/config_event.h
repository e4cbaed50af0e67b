// A scheduled event of the server: when it runs (its run type, date and time
// windows, interval, weekdays, day of the month and months), kept in the
// configuration file with the start of its last completed run, and whether a
// run is under way with the run time noted when it began, which live only in
// memory and belong to the scheduler. Date-times count days from 1899-12-30
// with the time of day as the fraction.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlex {

class TConfigBuffer;

// Stored as one byte: persistent.
enum TEventRunType : std::uint8_t { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly };

// Weekdays, Sunday first; months, January first.
using TConfigDays = std::array<bool, 7>;
using TConfigMonths = std::array<bool, 12>;

// What an administrator sets for an event.
struct TConfigEventSettings {
  std::string Description;
  TEventRunType RunType = rtOnce;
  double StartDate = 0, EndDate = 0;  // the date window (date parts used)
  double StartTime = 0, EndTime = 0;  // the daily time window (time parts used)
  std::uint16_t Interval = 0;         // hours, days or weeks between runs
  TConfigDays Days{};                 // weekdays of a weekly event
  std::uint8_t DayOfMonth = 0;        // 1 to 31, or 32 to 36: first to last DayOfWeek
  std::uint8_t DayOfWeek = 0;         // weekday for the codes 32 to 36
  TConfigMonths Months{};             // months of a monthly event
};

class TConfigEvent {
 public:
  TConfigEvent() = default;
  explicit TConfigEvent(const TConfigEventSettings& Settings) : FSettings(Settings) {}

  const TConfigEventSettings& Settings() const { return FSettings; }
  void SetSettings(const TConfigEventSettings& Settings) { FSettings = Settings; }
  // Start of the last completed run; 0 = never.
  double LastRun() const { return FLastRun; }
  bool InProgress() const { return FInProgress; }
  double RunTime() const { return FRunTime; }

  // Marks a run begun at Now (local date-time) or ended. A run begun notes
  // its run time: Now for an hourly event; for any other, StartTime's time
  // of day on Now's date, or on the day before when Now's time of day is
  // earlier.
  void SetInProgress(bool InProgress, double Now);
  // The run noted as begun has completed.
  void CompleteRun() { FLastRun = FRunTime; }

  void ReadFromBuffer(TConfigBuffer& Buffer);
  void WriteToBuffer(TConfigBuffer& Buffer) const;

 private:
  TConfigEventSettings FSettings;
  double FLastRun = 0;
  bool FInProgress = false;
  double FRunTime = 0;
};

}  // namespace vorlex
