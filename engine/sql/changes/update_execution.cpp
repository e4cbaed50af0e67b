// UPDATE: each joined row that passes WHERE updates the master's current
// record once.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/changed_rows.h"
#include "engine/sql/changes/value_storing.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

namespace {

// The physical order: a changed key never moves a record past the reading.
constexpr std::uint8_t PhysicalOrder = 255;

// Locks and rewrites the master's current record with the values; a
// failure cancels the edit. False when the record is gone.
bool UpdateCurrentRecord(TDataQuery& Query, TSourceTable& Master, std::vector<std::uint8_t>& Work) {
  TDataCursor& Cursor = *Master.GetCursor();
  std::memcpy(Work.data(), Master.GetCurRecordBuffer(), Work.size());
  if (Cursor.GetCurrentRecord(Work.data(), true) != 0) {
    Cursor.CancelRecord();
    return false;
  }
  try {
    StoreUpdateValues(Query, Cursor, Work.data(), TStoreMode::Update);
    Cursor.ModifyRecord(Work.data());
  } catch (...) {
    ReleaseStoredBlobs(Cursor);
    Cursor.CancelRecord();
    throw;
  }
  Cursor.GetCurrentRecord(Work.data(), false);
  return true;
}

}  // namespace

bool ExecuteUpdateQuery(TDataQuery& Query) {
  TSourceTable& Master = *PreparedQuery(Query).GetChangeTarget();
  TDataCursor& Cursor = *Master.GetCursor();
  Cursor.SetIndexPos(PhysicalOrder);
  StartChangedRowReading(Query);
  const bool Joins = PreparedQuery(Query).GetJoinsPresent();
  std::vector<std::uint8_t> Work(Cursor.GetRecordSize());
  // With joins every master record is updated by the first joined row
  // that reaches it; without, a record met again is the one just updated.
  std::unordered_set<std::int32_t> Updated;
  std::int32_t LastUpdated = -1;
  const TRowConditions Conditions(Query);
  return RunChangedRowLoop(Query, Master, [&](std::int32_t Number) {
    const bool Fresh = Joins ? Updated.count(Number) == 0 : Number != LastUpdated;
    if (!Fresh || !Conditions.Pass() || !UpdateCurrentRecord(Query, Master, Work)) {
      return TChangedRowStep::Skipped;
    }
    LastUpdated = Number;
    if (Joins) Updated.insert(Number);
    return TChangedRowStep::Changed;
  });
}

}  // namespace vorlex
