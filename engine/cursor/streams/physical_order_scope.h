// Physical record order without a range for the duration of a scope, as
// mode-2 streams need it: every slot of the table is visited or written by
// number. The index, the range and the position come back when the scope
// ends, on every path.
#pragma once

#include <cstdint>

#include "engine/cursor/btree/key_range.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

class TPhysicalOrderScope {
 public:
  explicit TPhysicalOrderScope(TDataCursor& ACursor)
      : Cursor(ACursor), IndexPos(ACursor.GetIndexPos()), Range(ACursor.Tree().Range()) {
    Cursor.Navigation().RunRead([this] {
      Cursor.Tree().Range().Active = false;
      Cursor.InternalSetIndexPos(PhysicalOrderPosition);
      Cursor.RefreshRangeAndFilters();
    });
  }
  ~TPhysicalOrderScope() {
    try {
      Cursor.Navigation().RunRead([this] {
        Cursor.InternalSetIndexPos(IndexPos);
        Cursor.Tree().Range() = Range;
        Cursor.RefreshRangeAndFilters();
        Cursor.RepositionCurrentRecord();
      });
    } catch (...) {
      // The index and range are back; a failed repositioning leaves the
      // cursor where the next move finds it again.
    }
  }
  TPhysicalOrderScope(const TPhysicalOrderScope&) = delete;
  TPhysicalOrderScope& operator=(const TPhysicalOrderScope&) = delete;

 private:
  TDataCursor& Cursor;
  std::uint8_t IndexPos;
  TKeyRange Range;
};

}  // namespace vorlex
