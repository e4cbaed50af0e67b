// A cursor's record buffers cleared, and the record objects it gets from its
// table. (The header items and the copy of a stored record are in line, in
// cursor_records.h.)
#include <algorithm>
#include <cstring>

#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// --- Record buffers ------------------------------------------------------------------

void TCursorRecords::ClearRecord(std::uint8_t* Buffer) const {
  std::memset(Buffer, 0, RecordSize);
}

// --- Record objects ----------------------------------------------------------------------

TRecord* TCursorRecords::CreateRecord() {
  return Table()->CreateRecord();
}

void TCursorRecords::FreeRecord(TRecord*& Record) {
  Table()->FreeRecord(Record);
}

}  // namespace vorlex
