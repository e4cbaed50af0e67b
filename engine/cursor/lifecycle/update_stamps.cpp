// The seen update stamps of a cursor.
#include "engine/cursor/lifecycle/update_stamps.h"

#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

std::array<std::int32_t, 3> StampsOf(TDataTable& Table) {
  return {Table.GetLastDataUpdateStamp(), Table.GetLastIndexUpdateStamp(),
          Table.GetLastBlobUpdateStamp()};
}

}  // namespace

void TUpdateStamps::Synch(TDataTable& Table) {
  Seen = StampsOf(Table);
}

bool TUpdateStamps::Differ(TDataTable& Table) const {
  return StampsOf(Table) != Seen;
}

}  // namespace vorlex
