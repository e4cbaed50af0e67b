/*
 * Resets a set of table definitions so that each index slot holds an object afterwards.
 */
#include "engine/sql/state/table_definitions.h"

#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

// Defaulted here because unique_ptr needs the complete definition types to delete them.
TTableDefinitions::TTableDefinitions() = default;

TTableDefinitions::~TTableDefinitions() = default;

void TTableDefinitions::Reset() {
  while (!FFields.empty()) FFields.pop_back();
  for (auto& Slot : FIndexes) Slot = std::make_unique<TIndexDefinition>();
  FSecondaryIndexCount = 0;
}

}  // namespace vorlex
