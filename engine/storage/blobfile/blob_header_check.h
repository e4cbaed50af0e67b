// The check a BLOB file's header must pass when its table is opened, and the
// report and repair of its faults, one log line each. Both work on the header
// in memory and the file's physical size; the BLOB file applies the outcome.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/datafile/data_header_check.h"

namespace vorlex {

// 0 is always valid; any other number must lie between 1 and the blocks in use.
bool ValidBlobBlockNumber(std::int32_t Number, std::int32_t BlocksUsed);

struct TBlobHeaderRepairResult {
  bool Clean = true;             // nothing was wrong
  std::int64_t TruncateTo = -1;  // the file must be cut to this size (repair only), else -1
};

// Reports (ReportOnly) or repairs, in this order: blocks not aligned on the
// block size, a wrong block count, a free chain head that is no valid block.
// Each test sees the size left by the previous fix. A repair sets the version
// to 6 at the end.
TBlobHeaderRepairResult RepairBlobHeader(TBlobHeader& Header, std::int64_t PhysicalSize,
                                         std::int32_t BlockSize, bool ReportOnly,
                                         const TRepairLogFunction& Log);

}  // namespace vorlex
