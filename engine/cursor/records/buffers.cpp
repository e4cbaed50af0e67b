// A cursor's record buffers cleared and filled from stored records, and the
// record objects it gets from its table. (The header items are read and
// written in line, in cursor_records.h.)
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

void TCursorRecords::CopyStoredRecord(std::uint8_t* Target, const TRecord& Stored) const {
  CopyStoredRecord(Target, Stored.Bytes(), Stored.Size);
}

void TCursorRecords::CopyStoredRecord(std::uint8_t* Target, const std::uint8_t* Stored,
                                      std::size_t Size) const {
  const std::size_t Copied = std::min<std::size_t>(Size, RecordSize);
  std::memcpy(Target, Stored, Copied);
  if (Copied < RecordSize) std::memset(Target + Copied, 0, RecordSize - Copied);
}

// --- Record objects ----------------------------------------------------------------------

TRecord* TCursorRecords::CreateRecord() {
  return Table()->CreateRecord();
}

void TCursorRecords::FreeRecord(TRecord*& Record) {
  Table()->FreeRecord(Record);
}

}  // namespace vorlex
