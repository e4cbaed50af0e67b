// Renumbering of a rebuilt table: its fields were created under the numbers
// of the table they came from, and afterwards every field's number becomes
// its position again, in the fields and in the key field lists.
#pragma once

#include <cstdint>

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

// The open table's definitions as the renumbering reads and writes them. The
// cursor provides it over its table; writes go through the cursor so that it
// keeps its own copies in step.
class TStoredDefinitions {
 public:
  virtual ~TStoredDefinitions() = default;
  virtual std::uint16_t GetFieldCount() = 0;
  // The field at Position (1 ... GetFieldCount()); never null.
  virtual const TFieldDefinition* GetFieldByPos(std::uint16_t Position) = 0;
  virtual void UpdateFieldByPos(std::uint16_t Position, const TFieldDefinition& Definition) = 0;
  virtual std::uint8_t GetSecondaryIndexCount() = 0;
  // The index definition in Slot (0 ... 31); never null.
  virtual const TIndexDefinition* GetIndex(std::uint8_t Slot) = 0;
  virtual void UpdateIndex(std::uint8_t Slot, const TIndexDefinition& Definition) = 0;
};

// Replaces each key field number of Definition by the position (from 1) of
// the first field of StoredFields whose FieldNo equals it. -1 and -2 stay, and
// so does a number no field has.
void ResetIndexFieldNumbers(TIndexDefinition& Definition, TConstFieldList StoredFields);

// Renumbers every index definition (primary, each secondary, full-text) with
// ResetIndexFieldNumbers and writes it back, then sets each field's FieldNo
// to its position and writes it back.
void ResetFieldNumbers(TStoredDefinitions& Table);

}  // namespace vorlex
