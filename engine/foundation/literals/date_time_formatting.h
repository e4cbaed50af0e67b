// Writing a moment with a user format ("dd.mm.yyyy", "hh:nn:ss am/pm", "c"),
// under the current format settings for names, separators and the inserted
// short and long formats. Letters are specifiers in either case; a run of one
// letter is one specifier whose length matters; quoted text is copied.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

// The moment in its stored form written with Format; false when the day
// number lies outside the years 1 to 9999 or the time outside one day.
bool TryFormatTimeStamp(std::string_view Format, const TTimeStamp& Stamp, std::string& Text);
// A date-time value written with Format; false as above.
bool TryFormatDateTime(std::string_view Format, TDateTime Value, std::string& Text);

}  // namespace vorlex
