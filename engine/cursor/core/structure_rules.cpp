// The table structure rules as the cursor applies them: its names, flags,
// field lists and table passed to the rules of engine/cursor/structure.
#include <span>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/structure/cursor_guards.h"
#include "engine/cursor/structure/definition_changes.h"
#include "engine/cursor/structure/field_mapping.h"
#include "engine/cursor/structure/field_renumbering.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/cursor/structure/max_page_size.h"
#include "engine/cursor/structure/table_rules.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Pairs the caller's array with its count, which is the form the structure rules take; note that
// the order of the two is swapped.
TFieldList FieldSpan(std::uint16_t Count, TFieldDefinition* const* Fields) {
  return {Fields, Count};
}

// The open table's definitions, written through the cursor so that its own
// copies follow.
class TCursorDefinitions : public TStoredDefinitions {
 public:
  // Holds only a reference, so the cursor must outlive this object; ResetFieldNumbers makes one
  // for the length of a single call.
  explicit TCursorDefinitions(TDataCursor& ACursor) : Cursor(ACursor) {}
  // Counts the table's physical fields, not the cursor's own field list, which a field mapping can
  // make different.
  std::uint16_t GetFieldCount() override { return Cursor.Records().GetPhysicalFieldCount(); }
  const TFieldDefinition* GetFieldByPos(std::uint16_t Position) override {
    return Cursor.GetPhysicalFieldDefinitionByPos(Position);
  }
  void UpdateFieldByPos(std::uint16_t Position, const TFieldDefinition& Definition) override {
    Cursor.Records().UpdatePhysicalFieldDefinitionByPos(Position, Definition);
  }
  std::uint8_t GetSecondaryIndexCount() override { return Cursor.GetTable()->GetIndexCount(); }
  const TIndexDefinition* GetIndex(std::uint8_t Slot) override {
    return Cursor.Records().GetIndexDefinition(Slot);
  }
  void UpdateIndex(std::uint8_t Slot, const TIndexDefinition& Definition) override {
    Cursor.Records().UpdateIndexDefinition(Slot, Definition);
  }

 private:
  TDataCursor& Cursor;
};

}  // namespace

// Builds two strings on every call, which matters on paths that run once for each record.
TTableErrorNames TDataCursor::ErrorNames() const {
  return {GetProperDataDirectoryName(), GetProperTableName()};
}

void TDataCursor::VerifyStructureInformation(std::int32_t LocaleID, bool Encrypted,
                                             const std::string& Password,
                                             std::int32_t IndexPageSize, std::int32_t BlobBlockSize,
                                             std::int32_t LastAutoIncID, std::uint16_t FieldCount,
                                             TFieldDefinition* const* Fields,
                                             std::uint8_t IndexCount, TIndexSlots Indexes,
                                             TCalculatedFields Calculated) {
  // The namespace is named because the rule and the method share a name. The settings are filled
  // by position and must stay in the order of the struct's members. LocaleID is here the parameter
  // under test, which hides the cursor's field of that name.
  vorlex::VerifyStructureInformation(
      ErrorNames(),
      TTableSettings{LocaleID, Encrypted, Password, IndexPageSize, BlobBlockSize, LastAutoIncID},
      FieldSpan(FieldCount, Fields), IndexCount, Indexes, Calculated);
}

void TDataCursor::VerifyFieldInformation(TFieldOffsets Offsets, std::uint16_t FieldCount,
                                         TFieldDefinition* const* Fields,
                                         TCalculatedFields Calculated) {
  vorlex::VerifyFieldInformation(ErrorNames(), Offsets, FieldSpan(FieldCount, Fields), Calculated);
}

void TDataCursor::VerifyIndexInformation(std::int32_t IndexPageSize, std::uint16_t FieldCount,
                                         TFieldDefinition* const* Fields, std::uint8_t IndexCount,
                                         TIndexSlots Indexes) {
  vorlex::VerifyIndexInformation(ErrorNames(), IndexPageSize, FieldSpan(FieldCount, Fields),
                                 IndexCount, Indexes);
}

std::int32_t TDataCursor::GetMaxPageSize(std::uint16_t FieldCount, TFieldDefinition* const* Fields,
                                         std::uint8_t IndexCount, TIndexSlots Indexes) {
  return vorlex::GetMaxPageSize(ErrorNames(), FieldSpan(FieldCount, Fields), IndexCount, Indexes);
}

bool TDataCursor::FieldDefinitionHasChanged(const TFieldDefinition& Old,
                                            const TFieldDefinition& New) {
  return vorlex::FieldDefinitionHasChanged(Old, New);
}

namespace {

// The open table's fields by position, field 1 first.
std::vector<const TFieldDefinition*> TableFields(TDataCursor& Cursor) {
  std::vector<const TFieldDefinition*> Fields;
  const std::uint16_t Count = Cursor.Records().GetPhysicalFieldCount();
  Fields.reserve(Count);
  // Positions count from 1 and the vector from 0, so the field at position 3 is element 2. The
  // pointers still refer to the cursor's definitions, and the list is built anew on each call to
  // follow changes in them.
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos)
    Fields.push_back(Cursor.GetPhysicalFieldDefinitionByPos(Pos));
  return Fields;
}

}  // namespace

bool TDataCursor::IndexDefinitionHasChanged(const TIndexDefinition& Old,
                                            const TIndexDefinition& New,
                                            std::uint16_t NewFieldCount,
                                            const TFieldDefinition* const* NewFields) {
  // The new definition is judged against the caller's field list, the old one against the fields
  // of the open table.
  return vorlex::IndexDefinitionHasChanged(ErrorNames(), Old, New, {NewFields, NewFieldCount},
                                           TableFields(*this));
}

void TDataCursor::ResetIndexFieldNumbers(TIndexDefinition& Definition) {
  // Changes only the definition passed in; nothing is written to the table's own index definitions
  // here.
  vorlex::ResetIndexFieldNumbers(Definition, TableFields(*this));
}

void TDataCursor::ResetFieldNumbers() {
  // Gives the rule both reading and writing access to the table's fields and indexes, so the
  // changes take effect as it runs.
  TCursorDefinitions Definitions(*this);
  vorlex::ResetFieldNumbers(Definitions);
}

void TDataCursor::SetFieldMapping(std::uint16_t FieldCount, TFieldDefinition* const* Fields) {
  // The new list is complete before the old one is freed. If the rule raises an error, the cursor
  // keeps its definitions, and Fields may even point to those without being read after their
  // release.
  TLogicalFieldList List =
      vorlex::SetFieldMapping(ErrorNames(), FieldSpan(FieldCount, Fields), GetRecordSize());
  FreeFieldDefinitions();
  // Only the Definitions member is moved from, so Placement can still be read in the same call.
  // The record size is replaced together with the fields, since their offsets depend on it.
  RecordsPart.InstallFieldDefinitions(std::move(List.Definitions), List.Placement.RecordSize,
                                      List.Placement.HasCalculatedFields);
}

void TDataCursor::SetDefaultFieldMapping() {
  // The cursor's own definitions are handed over for the rule to work on. Unlike SetFieldMapping,
  // nothing is freed or replaced, and only the record size and the calculated-fields flag are set
  // afterwards.
  std::vector<TFieldDefinition*> Fields;
  for (std::uint16_t Pos = 1; Pos <= GetFieldCount(); ++Pos)
    Fields.push_back(GetFieldDefinitionByPos(Pos));
  const TFieldPlacement Placement = vorlex::SetDefaultFieldMapping(
      ErrorNames(), Fields, GetRecordSize(), GetTableName(), FieldOriginDatabase(*GetDirectory()));
  RecordsPart.SetFieldPlacement(Placement.RecordSize, Placement.HasCalculatedFields);
}

void TDataCursor::CheckExclusive() const {
  vorlex::CheckExclusive(ErrorNames(), IdentityPart.Flags().Exclusive);
}

void TDataCursor::CheckNotReadOnly() const {
  // The names are made only for the error: every insert passes here.
  if (IdentityPart.Flags().ReadOnly) vorlex::CheckNotReadOnly(ErrorNames(), true);
}

void TDataCursor::CheckTableWritable() const {
  // The cursor's own flag is tested first, as it costs no call to the directory.
  CheckNotReadOnly();
  // The remote test has to stay first: it keeps a remote cursor from using GetDirectory at all. A
  // table that the directory reports as not writable raises the same error as a read-only cursor.
  if (!GetIsRemote() && !GetDirectory()->TableWritable(GetTableName()))
    vorlex::CheckNotReadOnly(ErrorNames(), true);
}

void TDataCursor::CheckNotOpen() const {
  // Passes the open state on for the rule to refuse, so this belongs before work that needs the
  // cursor closed.
  vorlex::CheckNotOpen(ErrorNames(), GetIsOpen());
}

void TDataCursor::CheckTransaction() {
  // Both flags are passed on, since together they mark a live result, as in
  // ReadAbsoluteRecordBlock. The directory is used without a null test, so the cursor must have
  // one.
  const TCursorFlags& Flags = IdentityPart.Flags();
  vorlex::CheckTransaction(
      *GetDirectory(), {.IsResultSet = Flags.IsResultSet, .IsSourceTable = Flags.IsSourceTable});
}

}  // namespace vorlex
