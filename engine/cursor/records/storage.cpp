// A cursor's road to its table's record slots and BLOB blocks: held records
// and blocks of the page caches, the data header's record-ID, autoincrement
// and BLOB-signature counters, and the free-record and free-block chains that
// let deleted slots and blocks be used again. A chain's head is 0 in the
// header when it is empty; the files then answer the next new slot.
#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Bytes of a BLOB block that do not carry data.
constexpr std::int32_t BlockHeaderBytes = 18;

}  // namespace

bool TCursorRecords::GetRecord(std::int32_t Number, bool ReadAhead, std::uint8_t Direction,
                               TRecord*& Record, bool KeepNumber) {
  Record = nullptr;
  if (!Table()->GetRecord(Identity.GetOwner(), Number, ReadAhead, Direction, Record)) {
    Record = nullptr;
    return false;
  }
  // A cached-updates table too: its records' source numbers are kept by
  // the cache, not in the slots the cursor navigates by.
  if (KeepNumber && Record->GetStatus() != RecordStatusDeleted) Record->SetOriginalNumber(Number);
  return true;
}

void TCursorRecords::PutRecord(TRecord* Record) {
  Table()->PutRecord(Record);
}

std::int32_t TCursorRecords::GetLastRecordID() {
  return Table()->GetLastRecordID();
}

void TCursorRecords::SetLastRecordID(std::int32_t Value) {
  Table()->SetLastRecordID(Value);
}

std::int32_t TCursorRecords::GetNextRecordID() {
  return Table()->GetNextRecordID();
}

void TCursorRecords::SetLastAutoIncID(std::int32_t Value) {
  Table()->SetLastAutoIncID(Value);
}

std::int32_t TCursorRecords::GetLastBlobSignature() {
  return Table()->GetLastBlobSignature();
}

void TCursorRecords::SetLastBlobSignature(std::int32_t Value) {
  Table()->SetLastBlobSignature(Value);
}

std::int32_t TCursorRecords::GetNextBlobSignature() {
  return Table()->GetNextBlobSignature();
}

std::int32_t TCursorRecords::GetNextFreeRecordNumber() {
  return Table()->GetNextFreeRecordNumber();
}

void TCursorRecords::SetNextFreeRecordNumber(std::int32_t Value) {
  Table()->SetNextFreeRecordNumber(Value);
}

void TCursorRecords::GetNextFreeRecord(TRecord*& Record) {
  const std::int32_t Number = GetNextFreeRecordNumber();
  // Writers hold the write lock, so a change is reported at most once.
  if (!GetRecord(Number, false, 0, Record, false) && !GetRecord(Number, false, 0, Record, false))
    RaiseEngineError(VORLEX_HEADERCORRUPT, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                            .TableName = Identity.GetProperTableName()});
  const bool Deleted = Record->GetStatus() == RecordStatusDeleted;
  SetNextFreeRecordNumber(Deleted ? GetRecordNextFreeNumber(Record->Bytes()) : 0);
  Record->SetOriginalNumber(Number);
}

void TCursorRecords::SetNextFreeRecord(TRecord* Record) {
  Record->SetStatus(RecordStatusDeleted);
  // A cached-updates table keeps its deleted records where they are.
  if (Identity.Flags().IsCacheTable) return;
  const std::int32_t Head = GetNextFreeRecordNumber();
  Record->SetNextFreeNumber(Head > Table()->GetPhysicalRecordsUsed() ? 0 : Head);
  SetNextFreeRecordNumber(Record->Number);
}

std::int32_t TCursorRecords::GetNextFreeBlockNumber() {
  return Table()->GetNextFreeBlockNumber();
}

void TCursorRecords::SetNextFreeBlockNumber(std::int32_t Value) {
  Table()->SetNextFreeBlockNumber(Value);
}

void TCursorRecords::GetNextFreeBlock(TBlock*& Block) {
  const std::int32_t Number = GetNextFreeBlockNumber();
  const bool Appended = Number > Table()->GetPhysicalBlocksUsed();
  if (!GetBlock(Number, false, 1, Block) && !GetBlock(Number, false, 1, Block))
    RaiseEngineError(VORLEX_HEADERCORRUPT, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                            .TableName = Identity.GetProperTableName()});
  SetNextFreeBlockNumber(Appended ? 0 : Block->GetNextNumber());
  Block->Initialize(0);
  Block->Modified = true;
}

void TCursorRecords::SetNextFreeBlock(TBlock* Block) {
  const std::int32_t Head = GetNextFreeBlockNumber();
  Block->SetNextNumber(Head > Table()->GetPhysicalBlocksUsed() ? 0 : Head);
  SetNextFreeBlockNumber(Block->Number);
}

bool TCursorRecords::GetBlock(std::int32_t Number, bool ReadAhead, std::int32_t ReadAheadCount,
                              TBlock*& Block) {
  BlobReadAhead = ReadAheadCount;
  Block = nullptr;
  if (!Table()->GetBlock(Identity.GetOwner(), Number, ReadAhead, ReadAhead ? 1 : 0, Block)) {
    Block = nullptr;
    return false;
  }
  return true;
}

void TCursorRecords::PutBlock(TBlock* Block) {
  Table()->PutBlock(Block);
}

std::int32_t TCursorRecords::GetBlockCount(std::int32_t Length) {
  const std::int32_t Room = GetBlobBlockSize() - BlockHeaderBytes;
  // Rounded up without adding first: a length near the 32-bit limit would
  // overflow.
  return Length / Room + (Length % Room != 0 ? 1 : 0);
}

std::int32_t TCursorRecords::GetNumReadAheadBlocks(std::int32_t N) const {
  return BlobReadAhead < N ? BlobReadAhead : N;
}

}  // namespace vorlex
