// What UPDATE and DELETE share: setting up the reading of the rows to change
// (WHERE filters in both passes around the join optimisation, the plan
// section of the scan expression) and the test of a joined row against the
// scan expressions.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataQuery;
class TSourceTable;

void StartChangedRowReading(TDataQuery& Query);
// The current joined row passes the scan and temporary scan expressions.
bool RowPassesScans(TDataQuery& Query);
// The physical record number of the master's current record.
std::int32_t MasterRecordNumber(const TSourceTable& Master);

}  // namespace vorlex
