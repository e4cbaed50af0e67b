// The record header items of a cursor's record buffers and the record
// objects it gets from its table. Header items are read and written field by
// field in little-endian order, the same as the data file stores them.
#include <algorithm>
#include <cstring>

#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// --- Header items --------------------------------------------------------------------

std::uint8_t TCursorRecords::GetRecordStatus(const std::uint8_t* Buffer) {
  return vorlex::GetRecordStatus(Buffer);
}

void TCursorRecords::PutRecordStatus(std::uint8_t Status, std::uint8_t* Buffer) {
  SetRecordStatus(Buffer, Status);
}

std::int32_t TCursorRecords::GetRecordNo(const std::uint8_t* Buffer) {
  return GetRecordOriginalNumber(Buffer);
}

void TCursorRecords::PutRecordNo(std::int32_t Number, std::uint8_t* Buffer) {
  SetRecordOriginalNumber(Buffer, Number);
}

std::int32_t TCursorRecords::GetRecordID(const std::uint8_t* Buffer) {
  return vorlex::GetRecordID(Buffer);
}

void TCursorRecords::PutRecordID(std::int32_t ID, std::uint8_t* Buffer) {
  SetRecordID(Buffer, ID);
}

void TCursorRecords::GetRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest) {
  Digest = vorlex::GetRecordHash(Buffer);
}

void TCursorRecords::PutRecordHash(const TMD5Digest& Digest, std::uint8_t* Buffer) {
  SetRecordHash(Buffer, Digest);
}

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
