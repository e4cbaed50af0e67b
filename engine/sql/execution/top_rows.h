// Keeping a result table to its first rows: AddTopRow for rows that arrive
// out of result order, and trimming a filled table from its end.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;
class TDataQuery;

// On the primary index of Result, the query's result cursor (ORDER BY
// order): while the table holds fewer than TOP rows Row is appended;
// otherwise Row replaces the last row when it sorts before it. Scratch is a
// record buffer of the result. The previous index is restored. Returns
// whether Row was stored.
bool AddTopRow(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Row, std::uint8_t* Scratch);

// Deletes rows from the end of the primary index until at most Rows remain
// (nothing for a negative Rows).
void TrimResultRows(TDataQuery& Query, std::int32_t Rows);

}  // namespace vorlex
