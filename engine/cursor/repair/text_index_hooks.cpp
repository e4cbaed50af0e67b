#include "engine/cursor/repair/text_index_hooks.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/text_index_params_hook.h"
#include "engine/cursor/repair/index_walk.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The full-text side moves the cursor's tree to the full-text slot; the
// index the cursor was on is taken back when the call ends, also when it
// raises.
class TIndexPosKeeper {
 public:
  explicit TIndexPosKeeper(TDataCursor& ACursor) : Cursor(ACursor), Pos(ACursor.GetIndexPos()) {}
  ~TIndexPosKeeper() {
    if (Cursor.GetIndexPos() == Pos) return;
    try {
      Cursor.InternalSetIndexPos(Pos);
    } catch (...) {
      // The call's own outcome is the one to report.
    }
  }
  TIndexPosKeeper(const TIndexPosKeeper&) = delete;
  TIndexPosKeeper& operator=(const TIndexPosKeeper&) = delete;

 private:
  TDataCursor& Cursor;
  std::uint8_t Pos;
};

}  // namespace

bool ReadTextIndexParamsHook(TDataCursor& Cursor) {
  Cursor.TextIndex().ReadTextIndexParams();
  return true;
}

void StoreDefaultTextIndexParamsHook(TDataCursor& Cursor) {
  StoreTextIndexParams(Cursor, MakeTextIndexParams(Cursor.GetTable()->GetLocaleID(), {}, {}, {}));
}

bool VerifyTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record, std::int32_t PhysicalNo,
                           std::int32_t& KeyCount) {
  const TIndexPosKeeper Keeper(Cursor);
  return Cursor.TextIndex().VerifyTextIndexes(Record, PhysicalNo, KeyCount);
}

void CreateTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record,
                           std::int32_t PhysicalNo) {
  const TIndexPosKeeper Keeper(Cursor);
  Cursor.TextIndex().AddTextIndexes(Record, PhysicalNo);
}

void RemoveTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record) {
  const TIndexPosKeeper Keeper(Cursor);
  Cursor.TextIndex().RemoveTextIndexes(Record);
}

bool VerifyTextIndexWalkHook(TDataCursor& Cursor, std::int32_t KeyCount) {
  // A table without a full-text definition has no full-text index to walk.
  if (Cursor.GetTable()->GetIndexDefinition(FullTextIndexSlot) == nullptr) return KeyCount == 0;
  const TIndexPosKeeper Keeper(Cursor);
  return WalkIndex(Cursor, FullTextIndexSlot, KeyCount);
}

}  // namespace vorlex
