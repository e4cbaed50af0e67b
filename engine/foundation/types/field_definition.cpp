/*
 * Builds a fresh copy of each system field's fixed definition on every call; members not assigned
 * keep the struct's defaults, so both come out as not required and not calculated.
 */
#include "engine/foundation/types/field_definition.h"

#include "engine/foundation/types/field_types.h"

namespace vorlex {

TFieldDefinition MakeRecordIDDefinition() {
  TFieldDefinition D;
  D.FieldNo = RecordIDFieldNo;
  D.Name = "RecordID";
  D.DataType = VORLEX_TYPE_INT32;
  D.PhysicalSize = 4;
  D.Offset = 5;
  // The signed -1 becomes 0xFFFF in the unsigned Position, so compare against it after the same
  // cast.
  D.Position = static_cast<std::uint16_t>(RecordIDPosition);
  return D;
}

TFieldDefinition MakeRecordHashDefinition() {
  TFieldDefinition D;
  D.FieldNo = RecordHashFieldNo;
  D.Name = "RecordHash";
  D.DataType = VORLEX_TYPE_BYTES;
  D.SubType = 100;
  D.Size = 16;
  D.PhysicalSize = 16;
  D.Offset = 9;
  D.Position = static_cast<std::uint16_t>(RecordHashPosition);
  return D;
}

}  // namespace vorlex
