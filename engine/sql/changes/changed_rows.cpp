#include "engine/sql/changes/changed_rows.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/os/invariant.h"
#include "engine/sql/changes/change_detection.h"
#include "engine/sql/changes/change_progress.h"
#include "engine/sql/changes/change_transaction.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/where/where_filters.h"
#include "engine/storage/indexfile/page.h"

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

namespace {

// The frame of a data change's rows: the progress over the master's
// records, the statement's transaction and change detection off. Body runs
// in it with the progress and the transaction; the frame ends as the
// progress says (an abort takes the transaction back). False when aborted.
template <typename TBody>
bool InChangeFrame(TDataQuery& Query, TDataCursor& Cursor, TBody&& Body) {
  TChangeProgress Progress(Query, Cursor.GetRecordCount());
  TChangeTransaction Transaction(Query, Cursor);
  TChangeDetectionOff Detection(Query);
  Body(Progress, Transaction);
  Progress.Finish();
  Transaction.Finish(Progress.Aborted());
  Detection.Restore();
  return !Progress.Aborted();
}

// Reads the joined rows from the first until the reading ends or is
// aborted, stepping the progress at each new master record. Visit(Number)
// answers whether it removed the master's record, when the reading goes on
// from where the record stood.
template <typename TVisit>
void ReadJoinedRows(TDataQuery& Query, TSourceTable& Master, TChangeProgress& Progress,
                    TVisit&& Visit) {
  std::int32_t LastRead = -1;
  TSourceTable& Driver = *PreparedQuery(Query).GetDriver();
  bool More = QueryFirstRecordRead(Query);
  while (More && !Progress.Aborted()) {
    const std::int32_t Number = MasterRecordNumber(Master);
    if (Number != LastRead) {
      LastRead = Number;
      Progress.Step();
    }
    More = Visit(Number) ? Driver.RefreshRecordRead() : Driver.NextRecordRead();
  }
}

}  // namespace

bool RunChangedRowLoop(TDataQuery& Query, TSourceTable& Master,
                       const std::function<TChangedRowStep(std::int32_t Number)>& Step) {
  return InChangeFrame(Query, *Master.GetCursor(),
                       [&](TChangeProgress& Progress, TChangeTransaction& Transaction) {
                         ReadJoinedRows(Query, Master, Progress, [&](std::int32_t Number) {
                           const TChangedRowStep Done = Step(Number);
                           if (Done != TChangedRowStep::Skipped) Transaction.RowChanged();
                           return Done == TChangedRowStep::Removed;
                         });
                       });
}

bool ReadingMayShowChanges(TDataQuery& Query) {
  return PreparedQuery(Query).GetJoinsPresent() || !Query.GetSubQueries().empty();
}

bool RunFoundRowLoop(TDataQuery& Query, TSourceTable& Master,
                     const std::function<bool(std::int32_t Number)>& Find,
                     const std::function<bool(std::int32_t Number, std::size_t Place)>& Change) {
  TDataCursor& Cursor = *Master.GetCursor();
  // The master drives (no join order puts another table of a data change
  // first): no join's filter or range narrows its cursor, whose own filters
  // (its part of WHERE) hold every record found until it is changed, so
  // that the change can put the cursor back on each by its number.
  VORLEX_ASSERT(PreparedQuery(Query).GetDriver() == &Master,
                "a data change reads its rows from the changed table");
  VORLEX_ASSERT(Cursor.GetIndexPos() == PhysicalOrderPosition,
                "found records are put back on by their numbers");
  // Without joins every master record is read once; with them several
  // joined rows may reach one, and the first that passes finds it.
  const bool Joins = PreparedQuery(Query).GetJoinsPresent();
  return InChangeFrame(
      Query, Cursor, [&](TChangeProgress& Progress, TChangeTransaction& Transaction) {
        std::unordered_set<std::int32_t> FoundNumbers;
        std::vector<std::int32_t> Found;
        ReadJoinedRows(Query, Master, Progress, [&](std::int32_t Number) {
          // A master without a record (the NULL row of an outer join) has
          // nothing to change.
          if (Number > 0 && (!Joins || FoundNumbers.count(Number) == 0) && Find(Number)) {
            Found.push_back(Number);
            if (Joins) FoundNumbers.insert(Number);
          }
          return false;
        });
        for (std::size_t Place = 0; Place < Found.size(); ++Place) {
          if (Change(Found[Place], Place)) Transaction.RowChanged();
        }
      });
}

bool StandOnFoundRecord(TSourceTable& Master, std::int32_t Number) {
  TDataCursor& Cursor = *Master.GetCursor();
  // In physical order a number is a position; the cursor's filters still
  // hold the record (found, and not changed since).
  Cursor.GotoPhysicalRecordNumber(Number);
  return Cursor.GetCurrentRecord(Master.GetCurRecordBuffer()) == 0 &&
         MasterRecordNumber(Master) == Number;
}

}  // namespace vorlex
