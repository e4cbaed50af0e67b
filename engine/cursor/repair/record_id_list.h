// The record IDs a repair pass has met so far, kept sorted ascending, so
// that a record whose ID another record already carries is found at once.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TRecordIDList {
 public:
  // Room for Capacity IDs (the table's physical record count).
  void Reserve(std::int32_t Capacity);
  // True when ID is present; Position is where it is or would be inserted.
  bool Find(std::int32_t ID, std::int32_t& Position) const;
  // Inserts ID unless present.
  void Add(std::int32_t ID);
  std::int32_t Count() const { return static_cast<std::int32_t>(IDs.size()); }

 private:
  std::vector<std::int32_t> IDs;
};

}  // namespace vorlex
