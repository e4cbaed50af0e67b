/*
 * Fits a table's BLOB file into the buffered-file cache: it supplies buffers, sizes and capacity,
 * and reads, stamps, writes and repairs the stored header. Header is the state the methods share,
 * giving the block count and the head of the free chain. The block size comes from DataFile
 * instead, which must be able to give it before this file is created or opened. Changes to the
 * counters set HeaderModified, which HeaderPending reports.
 */
#include "engine/storage/blobfile/blob_file.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/blobfile/blob_header_check.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/table_file_io.h"

namespace vorlex {

TBlobFile::TBlobFile(TCacheTable* OwnerTable, TDataFile* TableDataFile)
    : TBufferedFile(OwnerTable), DataFile(TableDataFile) {}

std::string TBlobFile::GetProperFileName() {
  return GetTableName() + DataEngine().FileSettings().TableBlobExtension;
}

std::int32_t TBlobFile::GetBlobBlockSize() const {
  return DataFile->GetBlobBlockSize();
}

// Blocks must hold their header and some data, and their size must fit the
// cache's 16-bit block sizes; anything else is a damaged data header.
void TBlobFile::CheckBlockSize() {
  const std::int32_t Size = GetBlobBlockSize();
  if (Size < MinBlobBlockSize || Size > MaxBlobBlockSize) RaiseTableError(VORLEX_HEADERCORRUPT);
}

int TBlobFile::CreateFile() {
  // Checked before the base class starts, since the size getters cast to 16 bits: a block size of
  // 65536 would turn into 0.
  CheckBlockSize();
  const int Result = TBufferedFile::CreateFile();
  StartTableFileHeader(Header, DataEngine().FileSettings().SignatureDigest);
  InitializeBuffers();
  return Result;
}

int TBlobFile::OpenFile() {
  CheckBlockSize();
  const int Result = TBufferedFile::OpenFile();
  Header = TBlobHeader{};
  ReadHeader();
  // The version and signature are judged before any buffers are set up for the file.
  CheckOpenedTableFile(*this, Header.VersionNum, Header.SignatureDigest);
  InitializeBuffers();
  return Result;
}

void TBlobFile::ReadHeader() {
  ReadHeaderWith(BlobHeaderCodec, Header);
}

bool TBlobFile::CheckForChanges() {
  return HeaderChangedWith(BlobHeaderCodec, Header);
}

bool TBlobFile::WriteHeader(bool Force) {
  return WriteHeaderWith(BlobHeaderCodec, Header, Force);
}

void TBlobFile::UpdateHeaderStamp() {
  StampTableFileHeader(Header, CacheTable());
}

// Blocks are numbered from 1, so a next number of 1 means that no block exists, and a head of 0
// that the free chain is empty.
void TBlobFile::ResetHeader() {
  Header.VersionNum = TableFileVersion;
  Header.NextBufferNumber = 1;
  Header.FreeChainHead = 0;
  Header.HeaderModified = 1;
}

void TBlobFile::CheckHeader() {
  if (!CheckBlockNumber(Header.FreeChainHead)) RaiseTableError(VORLEX_HEADERCORRUPT);
}

bool TBlobFile::RepairHeader(TDataCursor* /*Cursor*/, bool ReportOnly) {
  LastRepairClean = RepairHeaderLogged(ReportOnly, nullptr);
  return LastRepairClean;
}

bool TBlobFile::RepairHeaderLogged(bool ReportOnly, const TRepairLogFunction& Log) {
  CheckBlockSize();
  const TBlobHeaderRepairResult Result =
      RepairBlobHeader(Header, GetSize(), GetBlobBlockSize(), ReportOnly, Log);
  if (!ReportOnly) {
    // TruncateTo stays -1 unless a partial block was found, so an aligned file is not cut.
    if (Result.TruncateTo >= 0) TruncateTableFile(*this, Result.TruncateTo);
    // Set even when nothing was wrong, because a repair run also sets the version in the header.
    Header.HeaderModified = 1;
  }
  return Result.Clean;
}

void TBlobFile::UnpackStaticTableInfo(const std::vector<std::uint8_t>& HeaderItem) {
  if (HeaderItem.size() != TableFileHeaderSize) RaiseTableError(VORLEX_UNCOMPRESS);
  Header = ReadBlobHeader(HeaderItem.data());
  // The flag byte that came with the item is dropped, as this copy has no change of its own to
  // write.
  Header.HeaderModified = 0;
}

std::int32_t TBlobFile::GetNextFreeBlockNumber() const {
  // With head 3 and next number 8 this gives 3; with head 0 it gives 8.
  return Header.FreeChainHead != 0 ? Header.FreeChainHead : Header.NextBufferNumber;
}

void TBlobFile::SetNextFreeBlockNumber(std::int32_t Value) {
  // An unchanged head leaves the flag alone, so it causes no header write.
  if (Header.FreeChainHead == Value) return;
  Header.FreeChainHead = Value;
  Header.HeaderModified = 1;
}

bool TBlobFile::CheckBlockNumber(std::int32_t Number) const {
  return ValidBlobBlockNumber(Number, BlocksInUse(Header.NextBufferNumber));
}

TBuffer* TBlobFile::CreateBuffer() {
  return new TBlock(this);
}

void TBlobFile::CorruptError() {
  RaiseTableError(VORLEX_MEMOCORRUPT);
}

void TBlobFile::CheckMaxBuffers() {
  if (GetFileSize() > DataEngine().Limits().MaxFileSize) RaiseTableError(VORLEX_TABLEFULL);
}

void TBlobFile::IncNextBuffer() {
  ++Header.NextBufferNumber;
  Header.HeaderModified = 1;
}

int TBlobFile::CalculateCapacity() {
  const TDataEngine& Engine = DataEngine();
  return CalculateCacheCapacity(
      static_cast<std::uint32_t>(Engine.TableSettings().MaxTableBlobBufferSize),
      static_cast<std::uint32_t>(Engine.TableSettings().MaxTableBlobBufferCount), GetBufferSize(),
      static_cast<int>(sizeof(TBlock)));
}

std::uint16_t TBlobFile::GetIOBlockSize() {
  return static_cast<std::uint16_t>(GetBlobBlockSize());
}

std::uint16_t TBlobFile::GetBufferSize() {
  // A cache buffer holds only the data part: 512-byte blocks give 494 bytes, the smallest allowed
  // size of 64 gives 46.
  return static_cast<std::uint16_t>(GetBlobBlockSize() - BlockHeaderSize);
}

}  // namespace vorlex
