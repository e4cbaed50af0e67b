// The framing of a query plan and the lines of its "Result Set Generation"
// section. Every function writes only when the statement asks for a plan.
#pragma once

#include <string>

namespace vorlex {

class TDataQuery;

// The banner before a query's own lines: the statement's, a sub-query's or
// a merged query's, with its text.
void WritePlanHeader(TDataQuery& Query);
// The closing lines; a statement's own query reports its rows and seconds.
void WritePlanFooter(TDataQuery& Query);
// Seconds as the shortest decimal text that reads back to the same value,
// with "." as separator ("0" for none).
std::string FormatPlanSeconds(double Seconds);

// The section of a live result / of a canned result (before execution).
void WriteLiveResultPlan(TDataQuery& Query);
void WriteCannedResultPlan(TDataQuery& Query);
// "Scan Expression Execution" and "Join Execution", as they apply.
void WriteScanAndJoinPlan(TDataQuery& Query);

}  // namespace vorlex
