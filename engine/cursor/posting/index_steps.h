// The walk over a table's indexes that an insert, update or delete takes to
// change each index's key, for the posting files that take it.
#pragma once

#include <cstdint>

#include "engine/cursor/posting/record_posting.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

template <class TStep>
void TRecordPosting::ForEachIndex(TStep&& Step) {
  const std::uint8_t Last = Table().GetIndexCount();
  for (std::uint8_t Slot = PrimaryIndexSlot; Slot <= Last; ++Slot) {
    Tree.InternalSetIndexPos(Slot);
    Step(Slot);
  }
}

}  // namespace vorlex
