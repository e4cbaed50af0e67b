// Taking a record slot for a new record and giving a deleted record's slot
// back. Deleted slots form a chain through the data header's free chain head
// and each deleted record's link; a new record takes the chain's head, or
// the next new slot at the end of the file when the chain is empty.
#pragma once

#include <cstdint>

#include "engine/storage/datafile/data_file.h"

namespace vorlex {

class TDataCursor;

// Hands out the slot for a new record, held (release it with PutBuffer): the
// head of the free chain, which then moves on, or a new slot. Its link bytes
// hold its own number. False when reading the slot detected a change by
// another process (the caller starts over). A chain whose head is not a
// deleted record, or that names itself or no valid slot, raises 8962 rather
// than handing out a slot that is in use.
bool TakeFreeRecordSlot(TDataFile& File, TDataCursor* Cursor, TRecord*& Record);

// Marks a held record deleted and, unless the table is a cached-updates
// table (which keeps deleted records where they are), puts its slot in front
// of the free chain.
void ReleaseRecordSlot(TDataFile& File, TRecord* Record, bool CacheTable);

}  // namespace vorlex
