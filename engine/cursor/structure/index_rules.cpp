/*
 * Checks a table's index definitions and fills in what follows from them, above all the field
 * count and key size. The primary and secondary slots go through one loop, which settles the name
 * first because later errors quote it, then sums the key fields. The full-text slot is handled
 * last with fixed settings, so the caller must supply a definition there as well.
 */
#include "engine/cursor/structure/index_rules.h"

#include <string>

#include "engine/cursor/structure/key_field_list.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/indexfile/index_catalog.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

namespace {

void NormalisePrimaryIndex(TIndexDefinition& D) {
  D.Name.clear();
  D.Unique = 1;
  // A first number of 0 means an empty key list, in which case the automatic primary index is put
  // in its place.
  if (D.FieldNumbers[0] == 0) MakeAutomaticPrimaryIndex(D);
}

void VerifySecondaryName(const TTableErrorNames& Names, std::uint8_t Slot, std::uint8_t IndexCount,
                         TIndexSlots Indexes) {
  TIndexDefinition& D = *Indexes[Slot];
  D.Name = TrimBlanks(D.Name);
  if (D.Name.size() > IndexNameLength) D.Name.resize(IndexNameLength);
  if (D.Name.empty() || !IsAlpha(D.Name[0]))
    RaiseStructureError(VORLEX_INVALIDINDEXNAME, Names, {}, D.Name);
  // The other names are trimmed for the comparison because later slots have not been normalised
  // yet. Slot 0 is left out, as the primary index has no name.
  for (int Other = 1; Other <= IndexCount; ++Other)
    if (Other != Slot && SameTextIgnoringCase(TrimBlanks(Indexes[Other]->Name), D.Name))
      RaiseStructureError(VORLEX_INDEXEXISTS, Names, {}, D.Name);
}

void NormaliseFullTextIndex(const TTableErrorNames& Names, const TFieldsByNumber& ByNumber,
                            TIndexDefinition& D) {
  D.Name = FullTextIndexName;
  D.KeySize = FullTextKeySize;
  D.Compression = FullTextCompression;
  D.NoKeyStatistics = 1;
  // Only the number of listed fields is taken from the sum; the key size stays the fixed one set
  // above.
  const TKeyFieldSum Sum =
      SumKeyFields(Names, D.Name, D, ByNumber, TKeyList::FullText, TKeyFieldSizes::AsGiven);
  D.FieldCount = static_cast<std::uint8_t>(Sum.Listed);
}

}  // namespace

void VerifyIndexInformation(const TTableErrorNames& Names, std::int32_t IndexPageSize,
                            TFieldList Fields, std::uint8_t IndexCount, TIndexSlots Indexes) {
  // Must precede the loop: a count of 31 would run it into the full-text slot and treat that as a
  // secondary index.
  if (IndexCount > MaxSecondaryIndexes) RaiseStructureError(VORLEX_INDEXLIMIT, Names);
  const TFieldsByNumber ByNumber(Fields);
  const int MaxKeySize = MaxKeyFieldSize(IndexPageSize);
  for (std::uint8_t Slot = 0; Slot <= IndexCount; ++Slot) {
    TIndexDefinition& D = *Indexes[Slot];
    if (Slot == PrimaryIndexSlot)
      NormalisePrimaryIndex(D);
    else
      VerifySecondaryName(Names, Slot, IndexCount, Indexes);
    const std::string ErrorName = Slot == PrimaryIndexSlot ? PrimaryIndexErrorName : D.Name;
    const TKeyFieldSum Sum =
        SumKeyFields(Names, ErrorName, D, ByNumber, TKeyList::Ordinary, TKeyFieldSizes::AsGiven);
    // The limit applies to the key fields alone, before any record ID suffix is added.
    if (Sum.KeySize < 1 || Sum.KeySize > MaxKeySize)
      RaiseStructureError(VORLEX_INVALIDKEY, Names, {}, ErrorName);
    // A unique index whose fields sum to 20 keeps a KeySize of 20; any other index gets
    // RecordIDSuffixSize on top.
    const int KeySize = Sum.KeySize + (D.Unique != 0 ? 0 : RecordIDSuffixSize);
    D.FieldCount = static_cast<std::uint8_t>(Sum.Listed);
    D.KeySize = static_cast<std::uint16_t>(KeySize);
  }
  NormaliseFullTextIndex(Names, ByNumber, *Indexes[FullTextIndexSlot]);
}

}  // namespace vorlex
