// The names every refusal of the table-structure rules and the cursor guards
// carries, and the one way those refusals are raised.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

// The cursor's proper database and table names (its error table name when one
// is set), as every error of these rules reports them.
struct TTableErrorNames {
  std::string DatabaseName;
  std::string TableName;
};

// A list of field definitions, field 1 first. Every pointer is non-null; the
// rules that normalise write into the definitions pointed at.
using TFieldList = std::span<TFieldDefinition* const>;
// The same, read only.
using TConstFieldList = std::span<const TFieldDefinition* const>;
// The 32 index definition slots: 0 the primary index, 1 to the index count
// the secondary indexes, 31 the full-text index. Slots between the last
// secondary index and 31 are never read and may be null.
using TIndexSlots = std::span<TIndexDefinition* const, IndexSlotCount>;

// Raises Code through the engine with the database and table names, and the
// field and index names when given.
[[noreturn]] void RaiseStructureError(std::uint16_t Code, const TTableErrorNames& Names,
                                      const std::string& FieldName = {},
                                      const std::string& IndexName = {});

}  // namespace vorlex
