// While UPDATE or DELETE changes a table, the statement's other cursors on
// that table (its other source tables, the master's own cursor too) must not
// re-read the table on their own between two rows: their change detection
// is off for the statement's run and back on however it ends, and the
// other cursors then re-read the table once.
#pragma once

#include <vector>

namespace vorlex {

class TDataQuery;
class TDataCursor;

class TChangeDetectionOff {
 public:
  // Switches change detection off on every source cursor that shows the
  // master's table of the master's database.
  explicit TChangeDetectionOff(TDataQuery& Query);
  // Switches it back on if Restore has not run; refresh failures are
  // swallowed here (an exception is already on its way).
  ~TChangeDetectionOff();
  TChangeDetectionOff(const TChangeDetectionOff&) = delete;
  TChangeDetectionOff& operator=(const TChangeDetectionOff&) = delete;

  // Switches change detection back on and refreshes the other cursors.
  void Restore();

 private:
  void SwitchOn();

  std::vector<TDataCursor*> FCursors;  // the master's first
  bool FRestored = false;
};

}  // namespace vorlex
