// The reading loop every executor but the identity one shares: the joined
// rows from the driver (through the source tables), progress through the
// statement's abort-progress callback, the scan expressions, the filling of
// the row record, the row limits and the release of source BLOBs.
#pragma once

#include <cstdint>
#include <functional>

namespace vorlex {

class TDataQuery;
class TSelectRun;
struct TSelectDecisions;

// Stores one filled row (the run's row record); returns whether the row was
// counted as a stored row.
using TStoreRow = std::function<bool(std::uint8_t* Row)>;

// Reads every joined row that passes the scan expressions, fills the run's
// row record (InitRecord, a TResultFiller, EvaluateResultFields) and
// hands it to Store until HitMaxRows says stop. Reports progress 100 at the
// end unless aborted. False when the progress callback aborted the run.
bool RunReadingLoop(TSelectRun& Run, const TStoreRow& Store);

// Whether Rows stored rows end the reading: the statement's row limit (for
// the statement's own plain rows only), or TOP when the rows are read in
// result order and every row read is a result row. Decided is what the
// query's preparation decided.
bool HitMaxRows(TDataQuery& Query, const TSelectDecisions& Decided, std::int32_t Rows);

// Whether the rows are read in the result's order: no ORDER BY, or one that
// an index of the driver answers.
bool ReadsInResultOrder(const TDataQuery& Query, const TSelectDecisions& Decided);

}  // namespace vorlex
