#include "engine/sql/execution/select_run.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/source_read_locks.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

TSelectRun::TSelectRun(TDataQuery& AQuery)
    : FQuery(AQuery),
      FPrepared(PreparedQuery(AQuery)),
      FExecution(QueryExecution(AQuery)),
      FResult(*FExecution.GetResultCursor()),
      FRow(FResult.GetRecordSize()),
      FGroup(FResult.GetRecordSize()) {}

bool TSelectRun::HasProgressCallback() const {
  return FQuery.GetStatement()->HasAbortProgressCallback();
}

bool TSelectRun::ReportProgress(std::uint16_t Percent) {
  FLastPercent = Percent;
  // Without a callback there is no one to ask: the tables stay held (giving
  // them back and taking them again costs two lock calls and a look for a
  // journal per execution).
  if (!HasProgressCallback()) return false;
  bool Abort = false;
  // The caller's callback runs with no source table locked.
  RunWithoutExecutionHold(FQuery, [&] { FQuery.GetStatement()->DoAbortProgress(Percent, Abort); });
  if (Abort) FAborted = true;
  return Abort;
}

void TSelectRun::ReportDone() {
  if (!FAborted && FLastPercent != 100) ReportProgress(100);
}

}  // namespace vorlex
