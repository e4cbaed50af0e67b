// Shared helpers of the literal and date tests: dates by calendar fields, a
// scope that switches the current format settings and restores them, and a
// fixed "now".
#pragma once

#include <chrono>
#include <string>

#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_clock.h"

namespace vorlex::testing {

// The date-time value of a calendar moment (the date must exist).
TDateTime Moment(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
                 int MSec = 0);

// Replaces the current format settings for the scope (the tests run on one
// thread, so no other conversion sees the switch).
class TSettingsScope {
 public:
  explicit TSettingsScope(const TLocaleSettings& Settings);
  ~TSettingsScope();
  TSettingsScope(const TSettingsScope&) = delete;
  TSettingsScope& operator=(const TSettingsScope&) = delete;

 private:
  TLocaleSettings FSaved;
};

// The engine's own settings (locale 0) with another decimal separator.
TLocaleSettings SettingsWithDecimalSeparator(char Separator);

// "Now" fixed at noon UTC of a day of the year.
std::chrono::system_clock::time_point NoonOf(int Year, int Month, int Day);

}  // namespace vorlex::testing
