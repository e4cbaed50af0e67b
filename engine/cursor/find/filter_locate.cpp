// Locate through a temporary filter over the searched fields, for fields
// that lead no usable index: the cursor's filters judge the records.
#include "engine/cursor/find/cursor_find.h"

namespace vorlex {

bool TCursorFind::FilterLocate(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
                               const std::uint8_t* Search, TCaseMatch Case,
                               std::uint16_t PartialLength, std::uint8_t* Result) {
  return Filters.FilterLocate(FieldCount, FieldNumbers.data(), Search,
                              Case == TCaseMatch::Insensitive, PartialLength, Result);
}

}  // namespace vorlex
