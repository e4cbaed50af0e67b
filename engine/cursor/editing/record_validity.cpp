// The required, minimum and maximum rules a record passes before it is
// posted.
#include <algorithm>
#include <vector>

#include "engine/cursor/editing/record_editing.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

void TRecordEditing::RaiseFieldRule(std::uint16_t Code, const TFieldDefinition& Field) const {
  RaiseEngineError(Code, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                          .TableName = Identity.GetProperTableName(),
                          .FieldName = Field.Name});
}

void TRecordEditing::CheckRecordValidity(const std::uint8_t* Buffer) {
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  // One buffer serves the whole walk; assign zeroes it for each field, so no bytes of an earlier
  // value remain behind a shorter one.
  std::vector<std::uint8_t> Value;
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Records.GetPhysicalFieldDefinitionByPos(Pos);
    if (Field.Required == 0 && Field.MinValue.empty() && Field.MaxValue.empty()) continue;
    // One byte more than the value: a string read whole stays terminated.
    Value.assign(std::max<std::size_t>(Field.PhysicalSize, sizeof(std::int64_t)) + 1, 0);
    bool IsNull = true;
    Records.InternalGetField(&Field, Buffer, Value.data(), IsNull);
    // Tested before the limits, so a required NULL string reports this error even if it would also
    // break its minimum. RaiseFieldRule does not return, which makes the first broken rule end the
    // check.
    if (Field.Required != 0 && IsNull) RaiseFieldRule(VORLEX_REQDERR, Field);
    if (IsNull && Field.DataType != VORLEX_TYPE_ZSTRING) continue;
    const std::int32_t LocaleID = Records.GetLocaleID();
    // The minimum goes before the maximum, and an empty limit text means no limit. With limits 10
    // and 20, a value of 25 passes here and raises VORLEX_MAXVALERR below.
    if (!Field.MinValue.empty() && !CheckField(Field.MinValue, TFieldExpressionType::feMinimum,
                                               Value.data(), Field.DataType, LocaleID))
      RaiseFieldRule(VORLEX_MINVALERR, Field);
    if (!Field.MaxValue.empty() && !CheckField(Field.MaxValue, TFieldExpressionType::feMaximum,
                                               Value.data(), Field.DataType, LocaleID))
      RaiseFieldRule(VORLEX_MAXVALERR, Field);
  }
}

}  // namespace vorlex
