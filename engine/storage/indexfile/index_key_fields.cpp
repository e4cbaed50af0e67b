/*
 * Describes a table's fields by position and measures an index's key field list against that
 * description. MakeIndexTableInfo copies what is needed out of the data file; WalkKeyFields then
 * looks up each listed number and adds up key bytes until the list ends or an entry breaks the
 * rule. RemoveKeyField changes only the definition, so results of an earlier walk no longer
 * describe it.
 */
#include "engine/storage/indexfile/index_key_fields.h"

#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/data_file.h"

namespace vorlex {

namespace {

constexpr int RecordIDKeyBytes = 5;     // has-value byte and the 32-bit record ID
constexpr int RecordHashKeyBytes = 17;  // has-value byte and the 16-byte hash

bool FieldFits(const TIndexTableField& Field, TKeyFieldRule Rule) {
  switch (Rule) {
    case TKeyFieldRule::Indexed:
      return Field.DataType != VORLEX_TYPE_BLOB;
    case TKeyFieldRule::FullText:
      return Field.DataType == VORLEX_TYPE_ZSTRING ||
             (Field.DataType == VORLEX_TYPE_BLOB && Field.SubType == VORLEX_SUBTYPE_MEMO);
    case TKeyFieldRule::Exists:
      return true;
  }
  return false;
}

}  // namespace

const TIndexTableField* TIndexTableInfo::Field(std::int16_t Number) const {
  // Zero and the negative system field numbers give null here too.
  if (Number < 1 || Number > static_cast<int>(Fields.size())) return nullptr;
  return &Fields[static_cast<std::size_t>(Number - 1)];
}

const TIndexTableField* TIndexTableInfo::FieldByNumber(std::int16_t Number) const {
  for (const TIndexTableField& F : Fields)
    if (F.FieldNo == Number) return &F;
  return nullptr;
}

std::string TIndexTableInfo::FieldName(std::int16_t Number) const {
  if (Number == RecordIDKeyField) return "RecordID";
  if (Number == RecordHashKeyField) return "RecordHash";
  const TIndexTableField* F = Field(Number);
  return F != nullptr ? F->Name : std::string();
}

TIndexTableInfo MakeIndexTableInfo(TDataFile& DataFile) {
  TIndexTableInfo Info;
  Info.PageSize = DataFile.GetIndexPageSize();
  const int Count = DataFile.GetFieldCount();
  Info.Fields.reserve(static_cast<std::size_t>(Count));
  for (int i = 1; i <= Count; ++i) {
    const TFieldDefinition* D = DataFile.GetFieldDefinitionByPos(static_cast<std::int16_t>(i));
    TIndexTableField F;
    if (D != nullptr) {
      F.Name = D->Name;
      F.DataType = D->DataType;
      F.SubType = D->SubType;
      F.IndexedSize = GetIndexedSize(D);
      F.FieldNo = static_cast<std::int16_t>(D->FieldNo);
    }
    // A position without a definition still takes an entry, with no name and zeros: Field finds by
    // index, so a skipped one would shift all later positions.
    Info.Fields.push_back(F);
  }
  return Info;
}

TKeyFieldList WalkKeyFields(const TIndexDefinition& Definition, const TIndexTableInfo& Table,
                            TKeyFieldRule Rule) {
  TKeyFieldList List;
  int FirstZero = -1;
  for (int i = 0; i < MaxIndexFields; ++i) {
    const std::int16_t Number = Definition.FieldNumbers[static_cast<std::size_t>(i)];
    if (Number == 0) {
      if (FirstZero < 0) FirstZero = i;
      continue;
    }
    // For 3, 0, 5 the walk stops at the 5 and reports BadIndex 1 with Listed 1; zeros up to the
    // end are no fault.
    if (FirstZero >= 0) {
      List.BadIndex = FirstZero;
      List.BadNumber = 0;
      return List;
    }
    int Bytes = 0;
    // Under FullText a system number falls through to the table lookup, finds no field and is
    // reported as bad.
    if (Number == RecordIDKeyField && Rule != TKeyFieldRule::FullText) {
      Bytes = RecordIDKeyBytes;
    } else if (Number == RecordHashKeyField && Rule != TKeyFieldRule::FullText) {
      Bytes = RecordHashKeyBytes;
    } else {
      const TIndexTableField* Field = Table.Field(Number);
      if (Field == nullptr || !FieldFits(*Field, Rule)) {
        List.BadIndex = i;
        List.BadNumber = Number;
        return List;
      }
      // Record ID plus a field of indexed size 20 counts 5 + 21 = 26 bytes.
      Bytes = Field->IndexedSize + 1;
    }
    ++List.Listed;
    List.CountedSize += Bytes;
  }
  return List;
}

// Index counts from 0 like BadIndex, and must not be its -1.
void RemoveKeyField(TIndexDefinition& Definition, int Index) {
  for (int i = Index; i + 1 < MaxIndexFields; ++i) {
    Definition.FieldNumbers[static_cast<std::size_t>(i)] =
        Definition.FieldNumbers[static_cast<std::size_t>(i + 1)];
    Definition.DescendingFields[static_cast<std::size_t>(i)] =
        Definition.DescendingFields[static_cast<std::size_t>(i + 1)];
  }
  // The shift leaves the last entry in place, so a full list would otherwise hold its final field
  // twice.
  Definition.FieldNumbers[MaxIndexFields - 1] = 0;
  Definition.DescendingFields[MaxIndexFields - 1] = 0;
}

}  // namespace vorlex
