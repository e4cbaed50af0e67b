// Autoincrement values and record IDs: taken from the table's counters by a
// record about to be stored, and raised into them by a stored one.
#include <algorithm>
#include <cstring>

#include "engine/cursor/editing/record_editing.h"
#include "engine/foundation/types/field_types.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

bool IsAutoIncField(const TFieldDefinition& Field) {
  return Field.DataType == VORLEX_TYPE_INT32 && Field.SubType == VORLEX_SUBTYPE_AUTOINC;
}

}  // namespace

void TRecordEditing::SetAutoIncFields(std::uint8_t* Buffer, TNumberingStage Stage) {
  const std::int32_t Before = Records.GetLastAutoIncID();
  std::int32_t Last = Before;
  bool Found = false;
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Records.GetPhysicalFieldDefinitionByPos(Pos);
    if (!IsAutoIncField(Field)) continue;
    Found = true;
    std::int32_t Value = 0;
    bool IsNull = true;
    Records.InternalGetField(&Field, Buffer, &Value, IsNull);
    if (Stage == TNumberingStage::Stored) {
      Last = std::max(Last, Value);
    } else if (IsNull) {
      const std::int32_t Next = WrapIncInteger(Before);
      Records.InternalPutField(&Field, Buffer, &Next, false, false);
    }
  }
  if (Stage != TNumberingStage::Stored || !Found) return;
  if (Last != Before) Records.SetLastAutoIncID(Last);
  if (TDataSession* Session = Identity.GetDataSession(); Session != nullptr)
    Session->LastAutoIncValue = Last;
}

void TRecordEditing::SetRecordID(std::uint8_t* Buffer, TNumberingStage Stage) {
  // The table's counter read in place: every insert comes here twice.
  TDataTable& Table = *Identity.GetTable();
  if (Stage == TNumberingStage::Stored) {
    const std::int32_t ID = TCursorRecords::GetRecordID(Buffer);
    if (ID > Table.GetLastRecordID()) Table.SetLastRecordID(ID);
  } else if (!Identity.Flags().KeepRecordIDs) {
    TCursorRecords::PutRecordID(WrapIncInteger(Table.GetLastRecordID()), Buffer);
  }
}

}  // namespace vorlex
