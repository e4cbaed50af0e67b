// The bytes of a table's records that count toward the record hash, settled
// once from its field definitions (TRecordEditing::PlanRecordHash). A writer
// that stores many records of one table while nothing can change its
// definitions (a SELECT filling its private result) digests each record with
// the plan instead of walking the definitions for every record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_gather.h"

namespace vorlex {

class TRecordHashPlan {
 public:
  // No hashed byte: the digest of an empty message.
  TRecordHashPlan() = default;
  // Every one of the Hashed bytes after the record header counts.
  static TRecordHashPlan Whole(std::size_t Hashed);
  // Only the bytes inside Runs count, every other hashed byte as zero. Runs
  // are counted from the end of the record header, ascending, apart and
  // within the Hashed bytes (one run covering them all is Whole).
  static TRecordHashPlan Gathered(std::size_t Hashed, const TMD5Piece* Runs, std::size_t Count);

  // The hash of Record, as CalcRecordHash gives it under the definitions
  // the plan was made from.
  TMD5Digest Digest(const std::uint8_t* Record) const;
  // Writes into each of Count records, Stride bytes apart from First, its
  // record hash as Digest gives it. The records are digested side by side,
  // in about the time a few of them take one by one.
  void PutDigests(std::uint8_t* First, std::size_t Stride, std::size_t Count) const;

 private:
  std::size_t FHashed = 0;
  bool FWhole = true;
  // The runs that count, when not every hashed byte does.
  std::vector<TMD5Piece> FRuns;
};

}  // namespace vorlex
