// The records a cursor's filters let through, as the tree consults them: in
// physical order the bitmap marks the visible records; while the filters are
// active the index steps skip records whose bit is clear.
#pragma once

#include <cstdint>

#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

// A plain record of the filter state the tree reads.
struct TRecordFilter {
  bool Active = false;
  // Some filter of the cursor is active: the set applies in every order.
  bool FiltersActive = false;
  TRecordsBitmap Bitmap;
  std::int32_t RecordCount = 0;  // records that pass
  // The sorted filter keys are built by the filter optimiser; until it
  // exists there are none and the index steps serve every positioning.
  std::int32_t KeyIndex = 0;
};

}  // namespace vorlex
