/*
 * Builds the fixed moments and format settings the tests compare against, and swaps the current
 * settings for the life of a scope object.
 */
#include "literal_test_support.h"

#include <stdexcept>

namespace vorlex::testing {

TDateTime Moment(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec) {
  TDateTime Date = 0, Time = 0;
  if (!TryEncodeDate(Year, Month, Day, Date) || !TryEncodeTime(Hour, Minute, Second, MSec, Time))
    throw std::invalid_argument("no such moment");
  // Plain addition would be wrong before day 0: 1899-12-29 18:00 is -1 - 0.75 = -1.75.
  return CombineDateAndTime(Date, Time);
}

TSettingsScope::TSettingsScope(const TLocaleSettings& Settings) {
  // Saving must come before replacing, or the destructor would put back the test's settings.
  GetLocaleSettings(FSaved);
  SetLocaleSettings(Settings);
}

TSettingsScope::~TSettingsScope() {
  SetLocaleSettings(FSaved);
}

TLocaleSettings SettingsWithDecimalSeparator(char Separator) {
  TLocaleSettings Settings;
  GetDefaultLocaleSettings(0, Settings);
  Settings.DecimalSeparator = Separator;
  return Settings;
}

std::chrono::system_clock::time_point NoonOf(int Year, int Month, int Day) {
  using namespace std::chrono;
  const sys_days Date = year_month_day{year{Year}, month{static_cast<unsigned>(Month)},
                                       day{static_cast<unsigned>(Day)}};
  return Date + hours{12};
}

}  // namespace vorlex::testing
