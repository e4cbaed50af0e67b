// The sums of the main window's project summary: time (days as a float) and
// money of a project's activities today, this week, this month, this
// quarter, this year and in total, as of one day. The sums are kept, so
// that an activity stored later is added to them without reading the
// project's activities again.
#pragma once

#include <string>

#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

class TDataSet;

class TProjectSummary {
 public:
  static constexpr int RowCount = 6;  // Today to In Total

  // Empty sums for ProjectID (its decimal text) as of Today.
  TProjectSummary(std::string ProjectID, TDateTime Today);

  // Adds one activity: stop - start to the time of every row it counts in,
  // its amount (decimal hours at the hourly rate) to their money.
  void Add(TDateTime From, TDateTime To, double DecimalHours, TCurrency PerHour);
  // Adds every record of an open dataset with the activity table's fields.
  void AddAll(TDataSet& Activities);

  // Whether these sums are the ones of ProjectID on the day of Today.
  bool Counts(const std::string& ProjectID, TDateTime Today) const;

  double Time(int Row) const { return FTimes[Row]; }
  TCurrency Amount(int Row) const { return FAmounts[Row]; }

 private:
  std::string FProjectID;
  TDateTime FToday;
  int FYear = 0, FMonth = 0, FDay = 0;
  int FWeek = 0, FWeekYear = 0;
  double FTimes[RowCount] = {};
  TCurrency FAmounts[RowCount] = {};
};

}  // namespace vorlex
