/*
 * Turns the field numbers of an index definition into a count and a key size, failing on the first
 * number that is misplaced, unknown or of a type the list kind refuses. SumKeyFields looks numbers
 * up in a TFieldsByNumber built beforehand, so one map can serve the walks over all indexes of a
 * table. The map holds bare pointers to the caller's field definitions, which must outlive it;
 * deriving sizes writes through them.
 */
#include "engine/cursor/structure/key_field_list.h"

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

constexpr int RecordIDKeyBytes = 5;     // has-value byte and the 32-bit record ID
constexpr int RecordHashKeyBytes = 17;  // has-value byte and the 16-byte hash

bool AllowedIn(const TFieldDefinition& Field, TKeyList Kind) {
  if (Kind == TKeyList::Ordinary) return Field.DataType != VORLEX_TYPE_BLOB;
  return Field.DataType == VORLEX_TYPE_ZSTRING ||
         (Field.DataType == VORLEX_TYPE_BLOB && Field.SubType == VORLEX_SUBTYPE_MEMO);
}

}  // namespace

TFieldsByNumber::TFieldsByNumber(TFieldList Fields) {
  ByNumber.reserve(Fields.size());
  for (TFieldDefinition* Field : Fields) ByNumber.emplace(Field->FieldNo, Field);
}

TFieldDefinition* TFieldsByNumber::Find(std::int16_t Number) const {
  const auto Found = ByNumber.find(static_cast<std::uint16_t>(Number));
  return Found == ByNumber.end() ? nullptr : Found->second;
}

TKeyFieldSum SumKeyFields(const TTableErrorNames& Names, const std::string& IndexName,
                          const TIndexDefinition& Definition, const TFieldsByNumber& Fields,
                          TKeyList Kind, TKeyFieldSizes Sizes) {
  TKeyFieldSum Sum;
  bool Ended = false;
  for (const std::int16_t Number : Definition.FieldNumbers) {
    if (Number == 0) {
      Ended = true;
      continue;
    }
    // Numbers after the end would reach the index file, whose own check
    // takes them for a broken list: refuse them here.
    if (Ended) RaiseStructureError(VORLEX_INVALIDIDXDESC, Names, {}, IndexName);
    ++Sum.Listed;
    // The negative pseudo fields are taken before the lookup, which would read -1 as 65535; in a
    // full-text list they fall through to it.
    if (Kind == TKeyList::Ordinary && Number == RecordIDKeyField) {
      Sum.KeySize += RecordIDKeyBytes;
      continue;
    }
    if (Kind == TKeyList::Ordinary && Number == RecordHashKeyField) {
      Sum.KeySize += RecordHashKeyBytes;
      continue;
    }
    TFieldDefinition* Field = Fields.Find(Number);
    if (Field == nullptr)
      RaiseStructureError(VORLEX_INVALIDIDXDESC, Names, std::to_string(Number), IndexName);
    if (!AllowedIn(*Field, Kind))
      RaiseStructureError(VORLEX_SEARCHCOLREQD, Names, Field->Name, IndexName);
    if (Sizes == TKeyFieldSizes::Derive) UpdateFieldSize(Field);
    // For example, an ordinary list of one field with indexed size 20 followed by -1 gives 21 + 5
    // = 26 bytes.
    Sum.KeySize += GetIndexedSize(Field) + 1;
  }
  return Sum;
}

void MakeAutomaticPrimaryIndex(TIndexDefinition& Definition) {
  Definition.Descending = 0;
  Definition.CaseInsensitive = 0;
  Definition.FieldCount = 1;
  // Every later entry must be 0, because SumKeyFields refuses a number after the first 0.
  Definition.FieldNumbers.fill(0);
  Definition.FieldNumbers[0] = RecordIDKeyField;
  Definition.KeySize = 5;
  Definition.DescendingFields.fill(0);
  Definition.NoKeyStatistics = 0;
  Definition.Compression = 0;
}

}  // namespace vorlex
