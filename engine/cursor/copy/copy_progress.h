// The progress of a record-by-record rewrite of a table (optimise, copy,
// alter): a percentage through the cursor's progress callback whenever it
// has grown by the session's progress step since the last report, and 100
// at the end unless it was reported.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

class TCopyProgress {
 public:
  explicit TCopyProgress(TDataCursor& ACursor)
      : Cursor(ACursor), Step(std::max(1, ACursor.GetProgressPercent())) {}
  // Done of Total, truncated to a percentage.
  void Update(std::int64_t Done, std::int64_t Total) {
    if (Total <= 0) return;
    const int Percent = static_cast<int>(std::clamp<std::int64_t>(Done * 100 / Total, 0, 100));
    if (Percent < Last + Step) return;
    Last = Percent;
    Cursor.DoProgress(static_cast<std::uint16_t>(Percent));
  }
  void Finish() {
    if (Last == 100) return;
    Last = 100;
    Cursor.DoProgress(100);
  }

 private:
  TDataCursor& Cursor;
  int Step;
  int Last = 0;
};

}  // namespace vorlex
