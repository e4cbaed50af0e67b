/*
 * Searches and inserts by binary search in one sorted vector, so lookups stay fast while an insert
 * shifts the higher IDs.
 */
#include "engine/cursor/repair/record_id_list.h"

#include <algorithm>

namespace vorlex {

void TRecordIDList::Reserve(std::int32_t Capacity) {
  if (Capacity > 0) IDs.reserve(static_cast<std::size_t>(Capacity));
}

bool TRecordIDList::Find(std::int32_t ID, std::int32_t& Position) const {
  const auto At = std::lower_bound(IDs.begin(), IDs.end(), ID);
  // With 3, 7, 9 held, ID 8 gives position 2.
  Position = static_cast<std::int32_t>(At - IDs.begin());
  return At != IDs.end() && *At == ID;
}

void TRecordIDList::Add(std::int32_t ID) {
  std::int32_t Position = 0;
  if (Find(ID, Position)) return;
  IDs.insert(IDs.begin() + Position, ID);
}

}  // namespace vorlex
