// Preparation of a SELECT: the result columns with their default names and
// types, the ORDER BY, GROUP BY and DISTINCT checks, and the choice between
// a live result (the driver table's own cursor, filtered by WHERE and given
// a field mapping) and a canned one (the joins set up and reduced, WHERE and
// HAVING reduced, ready for the executors to fill a result table).
#pragma once

#include <cstdint>

namespace vorlex {

class TDataQuery;
class TSourceTable;

// Most result columns, ORDER BY and GROUP BY items a query takes.
inline constexpr int MaxResultColumns = 1024;
// The result table's keys hold at most 127 ORDER BY columns (and the record
// ID) and 128 GROUP BY columns; more are refused rather than ignored.
inline constexpr int MaxOrderByKeyColumns = 127;
inline constexpr int MaxGroupByKeyColumns = 128;

void PrepareSelectQuery(TDataQuery& Query);
void VerifyResultFields(TDataQuery& Query);
void VerifyOrderByFields(TDataQuery& Query);
void VerifyGroupByFields(TDataQuery& Query);
void VerifyDistinctFields(TDataQuery& Query);
bool CanReturnSingleRowResult(const TDataQuery& Query);
bool CanReturnSimpleFunctionResult(TDataQuery& Query);
bool CanReturnLiveResult(TDataQuery& Query);
// Both tables name the same table of the same database.
bool SameSourceTable(const TSourceTable& Table1, const TSourceTable& Table2);
void SetupLiveMapping(TDataQuery& Query);
void InitializeSourceRecordBuffers(TDataQuery& Query);

}  // namespace vorlex
