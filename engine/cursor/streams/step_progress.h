// Progress of a long cursor operation (streams, import, export) reported
// through the cursor's progress callback in the session's steps: a
// percentage is reported when it reaches the last reported one plus the
// step, and 100 at the end unless it was reported already.
#pragma once

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

class TStepProgress {
 public:
  // Reports nothing unless Wanted.
  TStepProgress(TDataCursor& ACursor, bool AWanted)
      : Cursor(ACursor), Wanted(AWanted), Step(Wanted ? ACursor.GetProgressPercent() : 100) {
    if (Step < 1) Step = 1;
  }

  // Done of Total; nothing when Total is not above 0.
  void Report(std::int64_t Done, std::int64_t Total) {
    if (!Wanted || Total <= 0) return;
    const int Percent = static_cast<int>(Done * 100 / Total);
    if (Percent < Last + Step) return;
    Last = Percent;
    Cursor.DoProgress(static_cast<std::uint16_t>(Percent));
  }
  void Finish() {
    if (Wanted && Last != 100) {
      Last = 100;
      Cursor.DoProgress(100);
    }
  }

 private:
  TDataCursor& Cursor;
  bool Wanted;
  int Step;
  int Last = 0;
};

}  // namespace vorlex
