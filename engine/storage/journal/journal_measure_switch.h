// A process-wide switch that turns journaling off, for measuring what the
// journal costs and nothing else: it is no setting of sessions or databases,
// and with it off no flush is safe against a crash.
#pragma once

namespace vorlex {

void SetJournalMeasureSwitch(bool JournalOn);
bool JournalMeasureSwitch();

}  // namespace vorlex
