// Stand-ins for pieces of the cursor still to come, kept apart so that each
// is replaced whole when its piece arrives: the range and filter refresh
// after another user's changes, repositioning on the current record, and
// the positioning before the first record at the end of an open.
#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

void TIndexTree::RefreshRangeAndFilters() {
  // Without ranges and filters the cursor sees every record of its index.
}

void TIndexTree::RepositionCurrentRecord() {
  VerifyRecordPosition();
}

void TIndexTree::PositionBeforeFirst() {
  ResetIndexPosition();
  AtBOF = true;
  AtEOF = false;
}

}  // namespace vorlex
