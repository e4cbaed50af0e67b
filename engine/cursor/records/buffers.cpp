// The record objects a cursor gets from its table. (Clearing a record
// buffer, its header items and the copy of a stored record are in line, in
// cursor_records.h.)
#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// --- Record objects ----------------------------------------------------------------------

TRecord* TCursorRecords::CreateRecord() {
  return Table()->CreateRecord();
}

void TCursorRecords::FreeRecord(TRecord*& Record) {
  Table()->FreeRecord(Record);
}

}  // namespace vorlex
