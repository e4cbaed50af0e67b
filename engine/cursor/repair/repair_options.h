// How a cursor's RepairTable checks a table: only reporting, or mending what
// it reports, and what it does besides.
#pragma once

#include <cstdint>

namespace vorlex {

enum class TRepairMode : std::uint8_t {
  Verify,  // report every inconsistency, change nothing on disk
  Repair,  // report and correct
};

// Every flag defaults to false.
struct TRepairOptions {
  TRepairMode Mode = TRepairMode::Verify;
  // BLOB blocks whose signature differs from the record's are re-signed
  // instead of being taken for another value's blocks.
  bool IgnoreBlobSignatures = false;
  // Asked of a server only: whether it reports progress and log lines back.
  bool WantsProgress = false;
  bool WantsLog = false;
  // No index is verified: every index is rebuilt from the records.
  bool ForceIndexRebuild = false;
  // Deleted records are undeleted with whatever of their BLOBs is still
  // whole on the free-block chain; implies ForceIndexRebuild. A record
  // undeleted this way never costs a live record: one that collides with a
  // live record's unique key goes back to deleted.
  bool RecoverDeleted = false;
};

}  // namespace vorlex
