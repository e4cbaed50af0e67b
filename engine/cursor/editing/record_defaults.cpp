// The defaults of a new record.
#include <cstring>

#include "engine/cursor/editing/field_texts.h"
#include "engine/cursor/editing/record_editing.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/literal_text.h"
#include "engine/foundation/os/os_guid.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

void TRecordEditing::InitRecord(std::uint8_t* Buffer) {
  Records.ClearRecord(Buffer);
  // Without defaults the cleared buffer is already the finished record, and the walk over the
  // fields is saved.
  if (!Records.GetHasDefaults()) return;
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Records.GetPhysicalFieldDefinitionByPos(Pos);
    // An empty text stands for no default, so the field stays as ClearRecord left it.
    if (!Field.DefaultValue.empty()) PutDefault(Field, Buffer);
  }
}

void TRecordEditing::PutDefault(const TFieldDefinition& Field, std::uint8_t* Buffer) {
  const std::string& Text = Field.DefaultValue;
  // Room for the largest value of a type with a default (BCD, 34 bytes).
  alignas(8) std::uint8_t Value[VORLEX_BCD_SIZE] = {};
  // The argument's type sets how many bytes are written, so each call below must pass exactly the
  // stored type; the 64-bit result of ReadIntegerText is therefore cast first.
  const auto Store = [&](const auto& Typed) { std::memcpy(Value, &Typed, sizeof(Typed)); };
  switch (Field.DataType) {
    case VORLEX_TYPE_ZSTRING: {
      // Strings bypass Value, which has room only for the fixed-size types; the local copy keeps
      // the characters alive until the put returns.
      const std::string Stored =
          EqualsIgnoringCase(Text, "CURRENT_GUID") ? OSCreateGUIDString() : Text;
      Records.InternalPutField(&Field, Buffer, Stored.c_str(), false, false);
      return;
    }
    case VORLEX_TYPE_DATE:
      Store(ReadMomentText(Text, Field.DataType).Date);
      break;
    case VORLEX_TYPE_TIME:
      Store(ReadMomentText(Text, Field.DataType).Time);
      break;
    case VORLEX_TYPE_TIMESTAMP:
      Store(TimeStampToMSecs(ReadMomentText(Text, Field.DataType)));
      break;
    case VORLEX_TYPE_BOOL:
      Store(static_cast<std::int16_t>(StrToAnsiBoolean(Text) ? 1 : 0));
      break;
    case VORLEX_TYPE_INT16:
      // The range is checked before the cast narrows the number: 40000 raises an error instead of
      // being stored as -25536.
      Store(static_cast<std::int16_t>(ReadIntegerText(Text, INT16_MIN, INT16_MAX)));
      break;
    case VORLEX_TYPE_UINT16:
      Store(static_cast<std::uint16_t>(ReadIntegerText(Text, 0, UINT16_MAX)));
      break;
    case VORLEX_TYPE_INT32:
      Store(static_cast<std::int32_t>(ReadIntegerText(Text, INT32_MIN, INT32_MAX)));
      break;
    case VORLEX_TYPE_INT64:
      Store(ReadInteger64Text(Text));
      break;
    case VORLEX_TYPE_FLOAT:
      Store(StrToAnsiFloat(Text));
      break;
    case VORLEX_TYPE_BCD:
      // The field's own decimal places shape the BCD value, whose bytes go straight into Value
      // without Store.
      BCDToBytes(ReadBCDText(Text, Field.PhysicalDecimals), Value);
      break;
    default:
      // BLOBs, bytes and variable bytes take no default.
      return;
  }
  // Reached only by the types that filled Value; strings and types without defaults have returned
  // by now.
  Records.InternalPutField(&Field, Buffer, Value, false, false);
}

}  // namespace vorlex
