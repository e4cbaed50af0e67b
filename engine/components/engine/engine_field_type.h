// The one table from the data-access library's field types to the engine's
// type and subtype codes, used wherever a component writes a library type
// in engine terms (field definitions, custom-function declarations,
// parameter blocks).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/data/data_types.h"

namespace vorlex {

struct TEngineFieldType {
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
};

// The engine type and subtype a library field type is written as; none for
// the types the engine cannot store (ftUnknown, ftCursor, ftADT to
// ftDataSet, ftVariant and the interfaces).
std::optional<TEngineFieldType> FindEngineFieldType(TFieldType Type);
// As FindEngineFieldType; a type without engine type raises "Field type %s
// is not supported by the engine".
TEngineFieldType EngineFieldType(TFieldType Type);

}  // namespace vorlex
