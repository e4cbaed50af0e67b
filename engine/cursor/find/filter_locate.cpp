// Locate through a temporary filter over the searched fields, for fields
// that lead no index. The cursor has no filters yet: until it has, this
// form reports that it is not available.
#include "engine/cursor/find/cursor_find.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {

bool TCursorFind::FilterLocate(std::uint16_t /*FieldCount*/, const TLocateFields& /*FieldNumbers*/,
                               const std::uint8_t* /*Search*/, TCaseMatch /*Case*/,
                               std::uint16_t /*PartialLength*/, std::uint8_t* /*Result*/) {
  RaiseEngineError(VORLEX_INVALIDFILTER,
                   {.DatabaseName = Identity.GetProperDataDirectoryName(),
                    .TableName = Identity.GetProperTableName(),
                    .Message = "locating by fields that lead no index is not available"});
}

}  // namespace vorlex
