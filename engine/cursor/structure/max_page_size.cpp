/*
 * Finds the longest key among the primary and secondary indexes and maps it to one of three page
 * sizes. The walk also changes its input: an empty primary definition is filled in, and named
 * fields get their stored sizes derived.
 */
#include "engine/cursor/structure/max_page_size.h"

#include <algorithm>
#include <string>

#include "engine/cursor/structure/key_field_list.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/indexfile/index_catalog.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

std::int32_t GetMaxPageSize(const TTableErrorNames& Names, TFieldList Fields,
                            std::uint8_t IndexCount, TIndexSlots Indexes) {
  if (IndexCount > MaxSecondaryIndexes) RaiseStructureError(VORLEX_INDEXLIMIT, Names);
  const TFieldsByNumber ByNumber(Fields);
  int Largest = 0;
  // The limit above keeps this 8-bit counter from wrapping and from reaching slot 31.
  for (std::uint8_t Slot = 0; Slot <= IndexCount; ++Slot) {
    TIndexDefinition& D = *Indexes[Slot];
    if (Slot == PrimaryIndexSlot && D.FieldNumbers[0] == 0) MakeAutomaticPrimaryIndex(D);
    const std::string ErrorName = Slot == PrimaryIndexSlot ? PrimaryIndexErrorName : D.Name;
    const TKeyFieldSum Sum =
        SumKeyFields(Names, ErrorName, D, ByNumber, TKeyList::Ordinary, TKeyFieldSizes::Derive);
    Largest = std::max(Largest, Sum.KeySize + (D.Unique != 0 ? 0 : RecordIDSuffixSize));
  }
  // A non-unique key of 254 bytes counts as 258 and so takes 8192.
  if (Largest <= 256) return 4096;
  if (Largest <= 512) return 8192;
  return 16384;
}

}  // namespace vorlex
