/*
 * Compares old and new table definitions without modifying either. The index comparison builds on
 * the field comparison: it checks the index-wide settings first, then pairs each key field's
 * stored definition with its new one and passes both to FieldDefinitionHasChanged. The first
 * difference found ends the work.
 */
#include "engine/cursor/structure/definition_changes.h"

#include <cstddef>
#include <string>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

const TFieldDefinition* StoredFieldAt(TConstFieldList StoredFields, std::int16_t Position) {
  // Position 0 has to be refused here, since subtracting 1 would otherwise index far outside the
  // list.
  if (Position < 1 || static_cast<std::size_t>(Position) > StoredFields.size()) return nullptr;
  return StoredFields[static_cast<std::size_t>(Position - 1)];
}

const TFieldDefinition* NewFieldNumbered(TConstFieldList NewFields, std::int16_t Number) {
  for (const TFieldDefinition* Field : NewFields)
    if (Field->FieldNo == static_cast<std::uint16_t>(Number)) return Field;
  return nullptr;
}

bool IsSystemKeyField(std::int16_t Number) {
  return Number == RecordIDKeyField || Number == RecordHashKeyField;
}

}  // namespace

bool FieldDefinitionHasChanged(const TFieldDefinition& Old, const TFieldDefinition& New) {
  // The subtype test works one way: none to autoincrement is a change, autoincrement back to none
  // is not.
  return Old.FieldNo != New.FieldNo || Old.DataType != New.DataType ||
         (New.SubType == VORLEX_SUBTYPE_AUTOINC && Old.SubType == VORLEX_SUBTYPE_NONE) ||
         Old.PhysicalSize != New.PhysicalSize || Old.PhysicalDecimals != New.PhysicalDecimals ||
         Old.Required != New.Required || Old.CharCase != New.CharCase ||
         Old.Compression != New.Compression ||
         !SameTextIgnoringCase(Old.DefaultValue, New.DefaultValue) ||
         !SameTextIgnoringCase(Old.MinValue, New.MinValue) ||
         !SameTextIgnoringCase(Old.MaxValue, New.MaxValue);
}

bool IndexDefinitionHasChanged(const TTableErrorNames& Names, const TIndexDefinition& Old,
                               const TIndexDefinition& New, TConstFieldList NewFields,
                               TConstFieldList StoredFields) {
  // A difference here answers at once, before the new field numbers are looked up, so an unknown
  // number raises only when these settings agree.
  if (Old.KeySize != New.KeySize || Old.FieldCount != New.FieldCount ||
      Old.CaseInsensitive != New.CaseInsensitive || Old.Unique != New.Unique ||
      Old.Compression != New.Compression)
    return true;
  for (std::size_t i = 0; i < New.FieldNumbers.size() && New.FieldNumbers[i] != 0; ++i) {
    const std::int16_t Number = New.FieldNumbers[i];
    const TFieldDefinition* NewField = nullptr;
    if (!IsSystemKeyField(Number)) {
      NewField = NewFieldNumbered(NewFields, Number);
      if (NewField == nullptr)
        RaiseStructureError(VORLEX_OUTOFRANGE, Names, std::to_string(Number));
    }
    // An old position is compared directly with a new FieldNo: a key on stored position 2 whose
    // new number is 3 counts as changed, even if both mean the same column.
    if (Old.FieldNumbers[i] != Number || Old.DescendingFields[i] != New.DescendingFields[i])
      return true;
    // A system field is the same definition on both sides.
    if (NewField == nullptr) continue;
    // Both numbers are equal by now, so a stored field whose FieldNo differs from its position
    // also counts as changed.
    const TFieldDefinition* OldField = StoredFieldAt(StoredFields, Old.FieldNumbers[i]);
    if (OldField == nullptr || FieldDefinitionHasChanged(*OldField, *NewField)) return true;
  }
  return false;
}

}  // namespace vorlex
