#include "engine/cursor/repair/text_index_hooks.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/text_index_params_hook.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

bool ReadTextIndexParamsHook(TDataCursor& /*Cursor*/) {
  return true;
}

void StoreDefaultTextIndexParamsHook(TDataCursor& Cursor) {
  StoreTextIndexParams(Cursor, MakeTextIndexParams(Cursor.GetTable()->GetLocaleID(), {}, {}, {}));
}

bool VerifyTextIndexesHook(TDataCursor& /*Cursor*/, const std::uint8_t* /*Record*/,
                           std::int32_t /*PhysicalNo*/) {
  return true;
}

void CreateTextIndexesHook(TDataCursor& /*Cursor*/, const std::uint8_t* /*Record*/,
                           std::int32_t /*PhysicalNo*/) {}

void RemoveTextIndexesHook(TDataCursor& /*Cursor*/, const std::uint8_t* /*Record*/,
                           std::int32_t /*PhysicalNo*/) {}

bool VerifyTextIndexWalkHook(TDataCursor& Cursor, std::int32_t LiveCount) {
  TDataTable& Table = *Cursor.GetTable();
  const TIndexDefinition* Definition = Table.GetIndexDefinition(FullTextIndexSlot);
  const bool NoWords = LiveCount == 0 || Definition == nullptr || Definition->FieldCount == 0;
  return !NoWords || Table.GetRootPageNumber(FullTextIndexSlot) == 0;
}

}  // namespace vorlex
