// Appending a row to a SELECT's private temporary result while its keys
// wait for the fill after the last row (TLaterResultKeys). Such a table is
// exclusive, fires no trigger, has no full-text index, no BLOB and no
// autoincrement column, and its cursor is the only one on it: the post's
// table and record locks (no-ops on an exclusive table), its triggers and
// error event, its full-text and key steps, its saved position and its
// per-row flush of the header stamps have nothing to do. What is stored is
// what an append stores: the same record ID, hash and bytes in the same
// slot, the cursor left on the new record. The stamps are brought up to
// date once, by the fill that ends the rows.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

// Whether Result is a table whose rows AppendPrivateResultRow may store:
// an exclusive, trigger-free, local private temporary table outside a
// transaction, without BLOB, autoincrement or full-text columns, that
// gives its rows fresh record IDs.
bool AppendsPrivately(TDataCursor& Result);

// Stores Row as a new record of Result (REQUIRES: AppendsPrivately(Result)
// and nothing reads Result through an index until its keys are filled).
// On success Row's header carries the new slot, as after AppendRecord. A
// failure leaves the table to be emptied by its caller.
void AppendPrivateResultRow(TDataCursor& Result, std::uint8_t* Row);

}  // namespace vorlex
