/*
 * Packs the table's names and the optional field and index names into one error context for
 * RaiseEngineError; names left out travel as empty strings.
 */
#include "engine/cursor/structure/structure_errors.h"

#include "engine/foundation/errors/raise.h"

namespace vorlex {

void RaiseStructureError(std::uint16_t Code, const TTableErrorNames& Names,
                         const std::string& FieldName, const std::string& IndexName) {
  RaiseEngineError(Code, {.DatabaseName = Names.DatabaseName,
                          .TableName = Names.TableName,
                          .FieldName = FieldName,
                          .IndexName = IndexName});
}

}  // namespace vorlex
