/*
 * Turns a count of records into percentages for the statement's callback, whose answer stays in
 * FAborted; with a total of zero or less only Finish reports.
 */
#include "engine/sql/changes/change_progress.h"

#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"

namespace vorlex {

TChangeProgress::TChangeProgress(TDataQuery& Query, std::int32_t Total)
    : FQuery(Query), FTotal(Total), FStep(Query.GetProgressPercent()) {}

void TChangeProgress::Report(std::uint16_t Percent) {
  FQuery.GetStatement()->DoAbortProgress(Percent, FAborted);
  FLastPercent = Percent;
}

void TChangeProgress::Step() {
  ++FNumber;
  if (FTotal <= 0) return;
  // Widened first, since the product passes 32 bits above 21,474,836 records. With total 300 and
  // step 5, record 14 gives 4 and is not reported, record 15 gives 5 and is.
  const auto Percent = static_cast<std::int32_t>(static_cast<std::int64_t>(FNumber) * 100 / FTotal);
  if (Percent >= FLastPercent + FStep)
    Report(static_cast<std::uint16_t>(Percent > 100 ? 100 : Percent));
}

void TChangeProgress::Finish() {
  if (!FAborted && FLastPercent != 100) Report(100);
}

}  // namespace vorlex
