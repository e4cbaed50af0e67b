// What a cursor's records take from the table at a local open and give back
// at close: the field count, record size and locale character map, the
// private copies of the field definitions (with the field flags they set
// and their origin texts), and the four record buffers.
#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/locale_engine.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Field type and subtype of an autoincrement field.
constexpr std::uint8_t AutoIncDataType = VORLEX_TYPE_INT32;
constexpr std::uint8_t AutoIncSubType = VORLEX_SUBTYPE_AUTOINC;
// Room of the origin texts of a field definition.
constexpr std::size_t OriginTextLength = 100;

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
  HashRecord = Table()->CreateRecord();
}

void TCursorRecords::FreeRecordBuffers() {
  for (TRecord** Record : {&CurrentRecord, &EditRecord, &WorkRecord, &HashRecord})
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

void TCursorRecords::CopyFieldDefinitions() {
  FieldDefinitions.clear();
  const TCursorFlags& Flags = Identity.Flags();
  TDataDirectory* Directory = Identity.GetDirectory();
  const bool InServer =
      Identity.GetDataSession() != nullptr && Identity.GetDataSession()->GetIsServer();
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
      Copy->OriginName = (Identity.GetTableName() + "." + Copy->Name).substr(0, OriginTextLength);
      Copy->SourceFieldNo = Copy->FieldNo;
      Copy->OriginDatabase =
          (InServer ? Directory->DataDirectoryName : Directory->DataDirectoryPath)
              .substr(0, OriginTextLength);
    } else if (!Flags.IsSourceTable) {
      Copy->SourceFieldNo = Copy->FieldNo;
    }
    FieldDefinitions.push_back(std::move(Copy));
  }
}

}  // namespace vorlex
