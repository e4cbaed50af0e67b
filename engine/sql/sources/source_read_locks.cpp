#include "engine/sql/sources/source_read_locks.h"

#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/lockfile/lock_retry.h"

namespace vorlex {

namespace {

// Milliseconds of reading after which a release waits for a writer's next
// try before the locks are taken again.
constexpr std::uint32_t WriterTurnInterval = 100;

// The innermost hold announced on this thread; each links the one before.
thread_local TSourceReadLocks* AnnouncedHolds = nullptr;

}  // namespace

TSourceReadLocks::TSourceReadLocks(TDataQuery& Query) : FQuery(&Query) {
  // A live result is the driver's own cursor, read and never written here.
  TDataCursor* Result =
      PreparedQuery(Query).Select().LiveResult ? nullptr : QueryExecution(Query).GetResultCursor();
  const TDataTable* Written = Result != nullptr ? Result->GetTable() : nullptr;
  std::vector<const TDataTable*> Tables;
  for (const auto& Source : PreparedQuery(Query).SourceTables()) {
    TDataCursor* Cursor = Source->GetCursor();
    if (Cursor == nullptr || Cursor->GetIsRemote() || Cursor->GetTable() == nullptr ||
        Cursor->GetTable() == Written) {
      continue;
    }
    // Holds belong to the table: one per table is enough.
    if (std::find(Tables.begin(), Tables.end(), Cursor->GetTable()) != Tables.end()) continue;
    Tables.push_back(Cursor->GetTable());
    FCursors.push_back(Cursor);
  }
  // The interval follows the driver table's size, not the rows its filters
  // let through: a narrow range of a large table is read under one hold, as
  // the same rows would be within a scan of the whole table.
  TDataCursor* Driver = PreparedQuery(Query).GetDriver() != nullptr
                            ? PreparedQuery(Query).GetDriver()->GetCursor()
                            : nullptr;
  const std::int32_t Records = Driver != nullptr ? Driver->GetTotalRecordCount() : 0;
  FInterval = std::max<std::int32_t>(
      1, Records / std::max<std::int32_t>(1, DataEngine().TableSettings().TableMaxReadLockCount));
  FLastTurn = OSGetTickCount();
  Take();
}

TSourceReadLocks::~TSourceReadLocks() {
  Give();
}

void TSourceReadLocks::Take() {
  if (FHeld) return;
  for (std::size_t I = 0; I < FCursors.size(); ++I) {
    try {
      FCursors[I]->ReadLockTable();
    } catch (...) {
      for (std::size_t J = 0; J < I; ++J) {
        try {
          FCursors[J]->ReadUnlockTable();
        } catch (...) {
          // The lock failure is the one to report.
        }
      }
      FCursors.clear();
      throw;
    }
  }
  FSinceTaken = 0;
  FHeld = true;
}

void TSourceReadLocks::Give() noexcept {
  if (!FHeld) return;
  FHeld = false;
  for (TDataCursor* Cursor : FCursors) {
    try {
      Cursor->ReadUnlockTable();
    } catch (...) {
      // The next read of the table meets the lock's trouble and reports it.
    }
  }
}

TSourceReadLocks* TSourceReadLocks::ExecutionHold(const TDataQuery& Query) {
  for (TSourceReadLocks* Hold = AnnouncedHolds; Hold != nullptr; Hold = Hold->FOuter) {
    if (Hold->FQuery == &Query) return Hold;
  }
  return nullptr;
}

TExecutionReadHold::TExecutionReadHold(TDataQuery& Query) : FLocks(Query) {
  FLocks.FOuter = AnnouncedHolds;
  AnnouncedHolds = &FLocks;
}

TExecutionReadHold::~TExecutionReadHold() {
  // Holds end in the reverse order of their making.
  AnnouncedHolds = FLocks.FOuter;
}

void TSourceReadLocks::Step() {
  if (FCursors.empty() || ++FSinceTaken < FInterval) return;
  Give();
  const std::uint32_t Now = OSGetTickCount();
  if (OSCalcElapsedTime(FLastTurn, Now) >= WriterTurnInterval) {
    LockPause(DataEngine().TableSettings().TableWriteLockWaitTime + 1u);
    FLastTurn = OSGetTickCount();
  }
  Take();
}

}  // namespace vorlex
