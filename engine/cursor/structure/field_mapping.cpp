/*
 * Lays calculated fields out behind the stored record and notes where fields come from.
 * SetFieldMapping verifies the given definitions and returns owned copies with their placement,
 * while SetDefaultFieldMapping places and stamps the caller's definitions directly. Both rely on
 * PlaceCalculatedFields for offsets and the enlarged record size.
 */
#include "engine/cursor/structure/field_mapping.h"

#include "engine/cursor/structure/field_rules.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TFieldPlacement PlaceCalculatedFields(const TTableErrorNames& Names, TFieldList Fields,
                                      std::uint16_t RecordSize) {
  TFieldPlacement Placement{.RecordSize = RecordSize};
  // Kept as an int so that a sum beyond 16 bits is caught before it is narrowed. From a RecordSize
  // of 100, calculated fields of stored sizes 4 and 10 get offsets 100 and 105, and the record
  // size becomes 116.
  int Running = RecordSize;
  for (TFieldDefinition* Field : Fields) {
    if (Field->Calculated == 0) continue;
    Placement.HasCalculatedFields = true;
    const int Next = Running + Field->PhysicalSize + 1;
    // Offsets and the record size are 16-bit: a larger buffer cannot be
    // described.
    if (Next >= MaxRecordSize) RaiseStructureError(VORLEX_RECTOOBIG, Names, Field->Name);
    Field->Offset = static_cast<std::uint16_t>(Running);
    Running = Next;
    Placement.RecordSize = static_cast<std::uint16_t>(Running);
  }
  return Placement;
}

TLogicalFieldList SetFieldMapping(const TTableErrorNames& Names, TFieldList Fields,
                                  std::uint16_t RecordSize) {
  if (Fields.size() > static_cast<std::size_t>(MaxFieldCount))
    RaiseStructureError(VORLEX_FLDLIMIT, Names);
  // Has to run before the copying: it normalises the caller's definitions in place, and the copies
  // then carry the derived stored sizes that placement adds up.
  VerifyFieldInformation(Names, TFieldOffsets::Keep, Fields, TCalculatedFields::Allow);
  TLogicalFieldList List;
  std::vector<TFieldDefinition*> Copies;
  List.Definitions.reserve(Fields.size());
  Copies.reserve(Fields.size());
  for (const TFieldDefinition* Field : Fields) {
    List.Definitions.push_back(std::make_unique<TFieldDefinition>(*Field));
    // The raw pointer stays valid while Definitions grows or is moved, because each definition
    // lives in its own allocation owned by the list.
    Copies.push_back(List.Definitions.back().get());
  }
  List.Placement = PlaceCalculatedFields(Names, Copies, RecordSize);
  return List;
}

TFieldPlacement SetDefaultFieldMapping(const TTableErrorNames& Names, TFieldList Fields,
                                       std::uint16_t RecordSize, const std::string& TableName,
                                       const std::string& OriginDatabase) {
  // Placement comes first, so when it raises no field has had its origin changed.
  const TFieldPlacement Placement = PlaceCalculatedFields(Names, Fields, RecordSize);
  for (TFieldDefinition* Field : Fields) SetFieldOrigin(*Field, TableName, OriginDatabase);
  return Placement;
}

std::string FieldOriginDatabase(const TDataDirectory& Directory) {
  const TDataSession* Session = Directory.GetDataSession();
  // A directory without a session counts as outside the server and gives its path.
  const bool InServer = Session != nullptr && Session->GetIsServer();
  return InServer ? Directory.DataDirectoryName : Directory.DataDirectoryPath;
}

void SetFieldOrigin(TFieldDefinition& Field, const std::string& TableName,
                    const std::string& OriginDatabase) {
  // The cut applies to the joined text, so a long table name can push out part or all of the field
  // name.
  Field.OriginName = (TableName + "." + Field.Name).substr(0, FieldOriginLength);
  Field.SourceFieldNo = Field.FieldNo;
  Field.OriginDatabase = OriginDatabase.substr(0, FieldOriginLength);
}

}  // namespace vorlex
