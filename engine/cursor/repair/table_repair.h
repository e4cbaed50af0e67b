// TTableRepair: verify and repair of a closed table through its cursor. A
// verify reports every inconsistency of the three files as a log line and
// changes nothing on disk; a repair reports the same and corrects it: file
// headers, record IDs and hashes, the free-record chain, BLOB references
// and chains, optionally deleted records (undeleted with what is left of
// their BLOBs), every index and the header counters. It also measures the
// BLOB space a table uses. It keeps no state between calls.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/repair/repair_options.h"

namespace vorlex {

class TDataCursor;

// What the header check found, file by file.
struct THeaderRepairResult {
  bool DataHeaderOK = true;
  bool IndexHeaderOK = true;
  bool BlobHeaderOK = true;  // true for a table without BLOB fields
};

// One BLOB chain as a record names it.
struct TBlobChainRef {
  std::int32_t FirstBlock = 0;  // in out: 0 once a repair drops the chain
  std::int32_t Signature = 0;
  std::int32_t PhysicalNo = 0;  // for the log lines
  std::int32_t RecordID = 0;
};

class TTableRepair {
 public:
  explicit TTableRepair(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTableRepair(const TTableRepair&) = delete;
  TTableRepair& operator=(const TTableRepair&) = delete;

  // Checks the cursor's table, which must be closed and exclusive (and for
  // a repair writable); an open transaction is committed first. Opens and
  // closes the table itself (closed also on failure). True when the table
  // was found sound. Problems in the data are log lines; only the
  // preconditions, the open, the header check and the close raise.
  bool RepairTable(const TRepairOptions& Options);
  // The header check of the three files (open table), its lines through
  // the cursor's log callback.
  THeaderRepairResult RepairHeaders(TRepairMode Mode);
  // Checks one BLOB chain of the open table; a repair cuts it where it
  // breaks and fixes its lengths. False when something was wrong.
  bool RepairBlob(TRepairMode Mode, TBlobChainRef& Chain, bool IgnoreSignature);
  // Takes a deleted value's chain with Signature back off the free-block
  // chain; FirstBlock is its first block, or 0 when it was not found whole
  // (the free chain is then left as it was).
  bool RecoverBlob(std::int32_t& FirstBlock, std::int32_t Signature);
  // Bytes of the open table's BLOB file in use: the blocks every record's
  // BLOB values need (deleted records included) and the free blocks.
  std::int64_t GetBlobSpaceUsed();

 private:
  TDataCursor& Cursor;
};

}  // namespace vorlex
