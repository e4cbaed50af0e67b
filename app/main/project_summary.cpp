/*
 * Sorts a project's activities into period rows and keeps a running sum of time and money for
 * each. The constructor works out the reference day's date, week and week year once; AddAll passes
 * each record to Add, which tests the rows against them. Add checks neither project nor day, so a
 * caller adding a later activity asks Counts first.
 */
#include "app/main/project_summary.h"

#include <utility>

#include "app/formatting/periods.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

namespace vorlex {

TProjectSummary::TProjectSummary(std::string ProjectID, TDateTime Today)
    : FProjectID(std::move(ProjectID)), FToday(Today) {
  DecodeDate(Today, FYear, FMonth, FDay);
  FWeek = CalendarWeek(Today);
  FWeekYear = CalendarWeekYear(Today);
}

// Compares dates, not times: sums made at 09:00 still count at 17:00, but no longer after
// midnight.
bool TProjectSummary::Counts(const std::string& ProjectID, TDateTime Today) const {
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(Today, Year, Month, Day);
  return ProjectID == FProjectID && Year == FYear && Month == FMonth && Day == FDay;
}

void TProjectSummary::Add(TDateTime From, TDateTime To, double DecimalHours, TCurrency PerHour) {
  const TCurrency Amount = ActivityAmount(DecimalHours, PerHour);
  // A start outside the years 1 to 9999 has no date: it counts in no
  // calendar row (its two-digit year and month read 0).
  int Year = 0, Month = 0, Day = 0;
  const bool Dated = DecodeDate(From, Year, Month, Day);
  // The week goes by the stop, the other periods by the start: work from 23:30 on 31 March to
  // 00:30 on 1 April counts in March, but in the week of 1 April.
  const bool Rows[RowCount] = {
      Dated && Year == FYear && Month == FMonth && Day == FDay,
      CalendarWeek(To) == FWeek && CalendarWeekYear(To) == FWeekYear,
      Dated && Year % 100 == FYear % 100 && Month == FMonth,
      InThisQuarter(Dated ? Year % 100 : 0, Dated ? Month : 0, FToday),
      Dated && Year == FYear,
      true,
  };
  for (int Row = 0; Row < RowCount; ++Row) {
    if (!Rows[Row]) continue;
    FTimes[Row] += To - From;
    FAmounts[Row] += Amount;
  }
}

void TProjectSummary::AddAll(TDataSet& Activities) {
  const TField* From = Activities.FieldByName("activefrom");
  const TField* To = Activities.FieldByName("activeto");
  const TField* Hours = Activities.FieldByName("totalhoursasdec");
  const TField* PerHour = Activities.FieldByName("perhour");
  for (Activities.First(); !Activities.Eof(); Activities.Next())
    Add(From->AsDateTime(), To->AsDateTime(), Hours->AsFloat(),
        PerHour->IsNull() ? 0 : PerHour->AsCurrency());
}

}  // namespace vorlex
