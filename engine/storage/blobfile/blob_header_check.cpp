/*
 * Finds and repairs faults in a BLOB file header by comparing its counters with the physical file
 * size. It never touches the file itself: a needed cut is handed back in TruncateTo.
 */
#include "engine/storage/blobfile/blob_header_check.h"

namespace vorlex {

bool ValidBlobBlockNumber(std::int32_t Number, std::int32_t BlocksUsed) {
  return Number == 0 || (Number >= 1 && Number <= BlocksUsed);
}

TBlobHeaderRepairResult RepairBlobHeader(TBlobHeader& StoredHeader, std::int64_t PhysicalSize,
                                         std::int32_t BlockSize, bool ReportOnly,
                                         const TRepairLogFunction& Log) {
  // Fixes go into a copy, so that a report-only run can test later fields against corrected ones
  // and still leave StoredHeader as it was.
  TBlobHeader Header = StoredHeader;
  TBlobHeaderRepairResult Result;
  const std::string Fixed = ReportOnly ? "" : ", error fixed";
  auto Report = [&](const std::string& Line) {
    Result.Clean = false;
    if (Log) Log(Line);
  };
  std::int64_t Size = PhysicalSize;
  if (Size > TableFileHeaderSize && (Size - TableFileHeaderSize) % BlockSize != 0) {
    Report("BLOB blocks not aligned on even block size boundaries" + Fixed);
    if (!ReportOnly) {
      Size -= (Size - TableFileHeaderSize) % BlockSize;
      Result.TruncateTo = Size;
    }
  }
  // The division drops a partial block, so both modes count alike: 2148 bytes with 512-byte blocks
  // leave 1636 after the header, which is 3 blocks and a next number of 4.
  const std::int64_t Blocks =
      Size > TableFileHeaderSize ? (Size - TableFileHeaderSize) / BlockSize : 0;
  if (Header.NextBufferNumber != Blocks + 1) {
    Report("Physical BLOB block count not correct" + Fixed);
    Header.NextBufferNumber = static_cast<std::int32_t>(Blocks + 1);
  }
  if (!ValidBlobBlockNumber(Header.FreeChainHead, BlocksInUse(Header.NextBufferNumber))) {
    Report("Invalid free BLOB block pointer in header" + Fixed);
    Header.FreeChainHead = 0;
  }
  if (!ReportOnly) {
    Header.VersionNum = TableFileVersion;
    StoredHeader = Header;
  }
  return Result;
}

}  // namespace vorlex
