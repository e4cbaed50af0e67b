// The canned result of a SELECT: a new engine table, temporary in the
// session's private directory or the INTO target, with one field per result
// column, the hidden helper fields of AVG and STDDEV, a primary index in
// ORDER BY order (record ID last) and, where something reads them, the
// "GroupBy" or the "Distinct" index.
#pragma once

#include <string>

namespace vorlex {

class TDataCursor;
class TDataQuery;

// The index a GROUP BY result finds a row's stored group through.
inline constexpr char GroupIndexName[] = "GroupBy";

// Opens the database the result goes to and makes the (closed) result
// cursor: a fresh temporary name in the private directory (by default the
// per-user temporary directory), or the INTO table. On a server session the
// INTO database needs the read and the create right.
void AssignResultTableParams(TDataQuery& Query);
// Defines, creates and opens the result table on the result cursor.
void CreateResultTable(TDataQuery& Query);
// Whether a grouped result table is made with its "GroupBy" index. Without
// ORDER BY the primary index already holds the groups in group order, and
// groups that stay in memory while the rows are read are appended once at
// the end: then nothing reads through a group index and it is left out, and
// keeping it would cost a second index insertion per group. It is kept for
// ORDER BY, RUNSUM, merges, any query inside another (a parent may read
// its result through the index) and INTO tables.
bool KeepsGroupIndex(const TDataQuery& Query);
// The slot of the secondary index called Name on Cursor's table, or -1.
int FindIndexSlot(TDataCursor& Cursor, const std::string& Name);
// Makes the "GroupBy" index the result cursor's current one, first adding it
// when the table was made without it (groups that have to be stored and
// found in the table while the rows are read). REQUIRES: a grouped query's
// open result table, empty when the index is missing.
void UseGroupIndex(TDataQuery& Query);

}  // namespace vorlex
