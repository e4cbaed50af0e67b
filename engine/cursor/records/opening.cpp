// What a cursor's records take from the table at a local open and give back
// at close: the field count, record size and locale character map, the
// private copies of the field definitions (with the field flags they set
// and their origin texts), and the four record buffers.
#include <algorithm>

#include "engine/cursor/records/cursor_records.h"
#include "engine/cursor/structure/field_mapping.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_locales.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Field type and subtype of an autoincrement field.
constexpr std::uint8_t AutoIncDataType = VORLEX_TYPE_INT32;
constexpr std::uint8_t AutoIncSubType = VORLEX_SUBTYPE_AUTOINC;

}  // namespace

void TCursorRecords::BeginOpen() {
  vorlex::GetLocaleCharMap(DataEngine(), static_cast<std::uint32_t>(Tree.GetLocaleID()),
                           LocaleCharMap);
  FieldCount = Table()->GetFieldCount();
  RecordSize = Table()->GetRecordSize();
  CopyFieldDefinitions();
  CurrentRecord = Table()->CreateRecord();
  EditRecord = Table()->CreateRecord();
  WorkRecord = Table()->CreateRecord();
}

void TCursorRecords::FreeRecordBuffers() {
  for (TRecord** Record : {&CurrentRecord, &EditRecord, &WorkRecord})
    if (*Record != nullptr) Table()->FreeRecord(*Record);
}

void TCursorRecords::EndOpen() {
  FreeFieldDefinitions();
  FieldCount = 0;
  RecordSize = 0;
  NeedsValidityCheck = HasDefaults = HasCalculatedFields = HasAutoIncFields = Calculating = false;
}

void TCursorRecords::FreeFieldDefinitions() {
  FieldDefinitions.clear();
}

void TCursorRecords::InstallFieldDefinitions(
    std::vector<std::unique_ptr<TFieldDefinition>> Definitions, std::uint16_t ARecordSize,
    bool AHasCalculatedFields) {
  FieldDefinitions = std::move(Definitions);
  FieldCount = static_cast<std::uint16_t>(FieldDefinitions.size());
  SetFieldPlacement(ARecordSize, AHasCalculatedFields);
}

void TCursorRecords::SetFieldPlacement(std::uint16_t ARecordSize, bool AHasCalculatedFields) {
  RecordSize = ARecordSize;
  HasCalculatedFields = AHasCalculatedFields;
  // Calculated fields lie past the table's record, so a mapped record is
  // longer than a stored one; the cursor's buffers hold the whole of it.
  // Resizing keeps the stored bytes and zero-fills what is added.
  for (TRecord* Record : {CurrentRecord, EditRecord, WorkRecord})
    if (Record != nullptr) Record->SetSize(std::max<int>(RecordSize, Table()->GetRecordSize()));
}

void TCursorRecords::CopyFieldDefinitions() {
  FieldDefinitions.clear();
  const TCursorFlags& Flags = Identity.Flags();
  const std::string OriginDatabase =
      Flags.IsResultSet ? std::string() : FieldOriginDatabase(*Identity.GetDirectory());
  for (std::uint16_t Pos = 1; Pos <= FieldCount; ++Pos) {
    const TFieldDefinition* Source =
        Table()->GetFieldDefinitionByPos(static_cast<std::int16_t>(Pos));
    auto Copy = std::make_unique<TFieldDefinition>(*Source);
    if (Copy->DataType == AutoIncDataType && Copy->SubType == AutoIncSubType)
      HasAutoIncFields = true;
    if (Copy->Required != 0 || !Copy->MinValue.empty() || !Copy->MaxValue.empty())
      NeedsValidityCheck = true;
    if (!Copy->DefaultValue.empty()) HasDefaults = true;
    if (!Flags.IsResultSet) {
      SetFieldOrigin(*Copy, Identity.GetTableName(), OriginDatabase);
    } else if (!Flags.IsSourceTable) {
      Copy->SourceFieldNo = Copy->FieldNo;
    }
    FieldDefinitions.push_back(std::move(Copy));
  }
}

}  // namespace vorlex
