// When a scheduled event is due: the rules of its run type (once, every so
// many hours, days or weeks, or on a day of chosen months), its date window
// and its daily time window (both bounds inside; a time window whose start
// is after its end never holds). Date-times are local, in days from
// 1899-12-30 with the time of day as the fraction.
#pragma once

#include "engine/server/config/config_event.h"

namespace vorlex {

// Whether an event of Settings whose last completed run began at LastRun
// (0: never) is due at Now. A run type that is none of the five never is.
bool ScheduledEventDue(const TConfigEventSettings& Settings, double LastRun, double Now);

}  // namespace vorlex
