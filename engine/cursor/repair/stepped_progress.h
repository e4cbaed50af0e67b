// The stepped progress of one phase of a long maintenance operation: 0 when
// the phase begins, then a percentage whenever it has grown by the
// session's progress step since the last report, and 100 at the end unless
// it was reported.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

class TSteppedProgress {
 public:
  TSteppedProgress(TDataCursor& ACursor, std::string APhase)
      : Cursor(ACursor), Phase(std::move(APhase)), Step(std::max(1, ACursor.GetProgressPercent())) {
    Report(0);
  }
  // Done of Total, truncated to a percentage.
  void Update(std::int64_t Done, std::int64_t Total) {
    if (Total <= 0) return;
    const int Percent = static_cast<int>(std::clamp<std::int64_t>(Done * 100 / Total, 0, 100));
    if (Percent >= Last + Step) Report(Percent);
  }
  void Finish() {
    if (Last != 100) Report(100);
  }

 private:
  void Report(int Percent) {
    Last = Percent;
    Cursor.DoSteppedProgress(Phase, static_cast<std::uint16_t>(Percent));
  }

  TDataCursor& Cursor;
  std::string Phase;
  int Step;
  int Last = 0;
};

}  // namespace vorlex
