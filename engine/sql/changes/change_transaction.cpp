/*
 * Runs a data change inside a transaction and keeps the rows-affected count in step with it. The
 * constructor joins a running transaction or starts one, RowChanged counts rows and commits at the
 * interval, and Finish ends an own transaction. FOwn tells whether the statement started the
 * transaction, FOpen whether the destructor still has one to roll back.
 */
#include "engine/sql/changes/change_transaction.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

std::atomic<pDataChangeCommitObserver> CommitObserver{nullptr};

}  // namespace

std::int32_t DefaultCommitInterval(std::int32_t MaxBufferSize, std::int32_t MaxBufferCount,
                                   std::uint16_t RecordSize) {
  // A buffer of 65536 and records of 300 bytes give 131072 / 300 = 436 rows, or the buffer count
  // if that is smaller. A record larger than twice the buffer gives 0, raised to 1 below, because
  // RowChanged takes 0 as no interval at all.
  const std::int64_t BySize = RecordSize == 0
                                  ? MaxBufferCount
                                  : (2 * static_cast<std::int64_t>(MaxBufferSize)) / RecordSize;
  return static_cast<std::int32_t>(
      std::max<std::int64_t>(1, std::min<std::int64_t>(BySize, MaxBufferCount)));
}

void SetDataChangeCommitObserver(pDataChangeCommitObserver Observer) {
  CommitObserver.store(Observer);
}

TChangeTransaction::TChangeTransaction(TDataQuery& Query, TDataCursor& Target)
    : FQuery(Query),
      FExecution(QueryExecution(Query)),
      FTarget(Target),
      FDatabase(*Target.GetDirectory()) {
  const TTableOptions& Options = Query.TableOptions();
  FIntervalGiven = Options.CommitIntervalGiven;
  FInterval = Options.CommitInterval;
  FExecution.SetRowsAffected(0);
  if (FDatabase.InTransaction) return;
  FOwn = true;
  if (!FIntervalGiven) {
    const TDataEngine& Engine = *Query.GetDataSession()->Engine;
    FInterval = DefaultCommitInterval(Engine.TableSettings().MaxTableDataBufferSize,
                                      Engine.TableSettings().MaxTableDataBufferCount,
                                      Target.Records().GetPhysicalRecordSize());
  }
  auto& Tables = Query.TransactionTables();
  Tables.emplace();
  Tables->push_back(Target.GetTableName());
  FDatabase.StartTransaction(false, &*Tables);
  FOpen = true;
}

TChangeTransaction::~TChangeTransaction() {
  if (!FOpen) return;
  try {
    FDatabase.RollbackTransaction(false);
  } catch (...) {
    // The failure that left the transaction open is the one to report.
  }
}

void TChangeTransaction::Commit(bool End) {
  FDatabase.CommitTransaction({.ForceFlush = FQuery.TableOptions().Flush, .End = End});
  // Cleared only after the commit succeeds, so a commit that throws is still rolled back by the
  // destructor.
  if (End) FOpen = false;
  if (const pDataChangeCommitObserver Observer = CommitObserver.load()) Observer(End);
}

void TChangeTransaction::RowChanged() {
  ++FRows;
  // With an interval of 100, 250 rows commit at 100 and 200, and Finish commits the last 50 of an
  // own transaction.
  const bool AtInterval = FInterval > 0 && FRows % FInterval == 0;
  if (!FOwn) {
    FExecution.SetRowsAffected(FRows);
    if (!FIntervalGiven || !AtInterval) return;
  } else if (!AtInterval) {
    return;
  }
  Commit(false);
  FTarget.SynchLastUpdateStamps();
  FExecution.SetRowsAffected(FRows);
}

void TChangeTransaction::Finish(bool Aborted) {
  if (!FOwn) return;
  if (Aborted) {
    // Cleared before the rollback, so that if it throws, the destructor does not try a second one.
    FOpen = false;
    FDatabase.RollbackTransaction(false);
    return;
  }
  Commit(true);
  FExecution.SetRowsAffected(FRows);
}

}  // namespace vorlex
