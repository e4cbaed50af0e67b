// The key size and field count of an index about to be added, from the
// indexed sizes of its key fields.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/structure/key_field_list.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/indexfile/index_catalog.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

void TIndexManagement::SizeKey(TIndexKind Kind, TIndexDefinition& Definition) {
  const TTableErrorNames Names{Identity.GetProperDataDirectoryName(),
                               Identity.GetProperTableName()};
  const std::string ErrorName =
      Kind == TIndexKind::Primary ? std::string(PrimaryIndexErrorName) : Definition.Name;
  std::vector<TFieldDefinition*> Fields;
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos)
    Fields.push_back(Records.GetPhysicalFieldDefinitionByPos(Pos));
  const TKeyFieldSum Sum = SumKeyFields(Names, ErrorName, Definition, TFieldsByNumber(Fields),
                                        TKeyList::Ordinary, TKeyFieldSizes::AsGiven);
  // A key of no bytes would make every record after the first a duplicate,
  // for the primary index as for a secondary one.
  if (Sum.KeySize < 1 || Sum.KeySize > MaxKeyFieldSize(Records.GetIndexPageSize()))
    RaiseStructureError(VORLEX_INVALIDKEY, Names, {}, ErrorName);
  Definition.FieldCount = static_cast<std::uint8_t>(Sum.Listed);
  const bool Suffixed = Kind == TIndexKind::Secondary && Definition.Unique == 0;
  Definition.KeySize =
      static_cast<std::uint16_t>(Sum.KeySize + (Suffixed ? RecordIDSuffixSize : 0));
}

}  // namespace vorlex
