#include "engine/sql/changes/changed_rows.h"

#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/sql/changes/change_detection.h"
#include "engine/sql/changes/change_progress.h"
#include "engine/sql/changes/change_transaction.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/where/where_filters.h"

namespace vorlex {

namespace {

void GenerateScanPlan(TDataQuery& Query) {
  const TExpToken* Scan = PreparedQuery(Query).ScanExpression().get();
  if (Scan == nullptr || !Query.GetGeneratePlan()) return;
  std::string Text;
  BuildExpressionLiteral(Scan, Text);
  Query.Plan("Scan Expression Execution");
  Query.Plan("-------------------------");
  Query.Plan("");
  Query.Plan("The expression:");
  Query.Plan("");
  Query.Plan(Text);
  Query.Plan("");
  Query.Plan(
      "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result "
      "set is generated");
  Query.Plan("");
}

}  // namespace

void StartChangedRowReading(TDataQuery& Query) {
  const bool Where = PreparedQuery(Query).GetWherePresent();
  if (Where) {
    GenerateWherePlan(Query);
    EvaluateWhereExpression(Query, true);
  }
  if (PreparedQuery(Query).GetJoinsPresent()) ProcessJoins(Query);
  if (Where) EvaluateWhereExpression(Query, false);
  GenerateScanPlan(Query);
}

std::int32_t MasterRecordNumber(const TSourceTable& Master) {
  return TCursorRecords::GetRecordNo(Master.GetCurRecordBuffer());
}

bool RunChangedRowLoop(TDataQuery& Query, TSourceTable& Master,
                       const std::function<TChangedRowStep(std::int32_t Number)>& Step) {
  TDataCursor& Cursor = *Master.GetCursor();
  TChangeProgress Progress(Query, Cursor.GetRecordCount());
  TChangeTransaction Transaction(Query, Cursor);
  TChangeDetectionOff Detection(Query);
  std::int32_t LastRead = -1;
  TSourceTable& Driver = *PreparedQuery(Query).GetDriver();
  bool Found = QueryFirstRecordRead(Query);
  while (Found && !Progress.Aborted()) {
    const std::int32_t Number = MasterRecordNumber(Master);
    if (Number != LastRead) {
      LastRead = Number;
      Progress.Step();
    }
    const TChangedRowStep Done = Step(Number);
    if (Done != TChangedRowStep::Skipped) Transaction.RowChanged();
    Found = Done == TChangedRowStep::Removed ? Driver.RefreshRecordRead() : Driver.NextRecordRead();
  }
  Progress.Finish();
  Transaction.Finish(Progress.Aborted());
  Detection.Restore();
  return !Progress.Aborted();
}

}  // namespace vorlex
