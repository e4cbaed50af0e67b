// A SELECT's private result rows stored many at a time: each row is
// prepared as a private append prepares it (the same record number, record
// ID, hash and bytes, the cursor left on the last), into a run of record images
// that goes to the data file in one write once it is full, instead of into
// a cache buffer of its own. The run's size bounds the memory the rows
// take on their way; what the table holds afterwards is read back through
// the cache like any table's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cursor/editing/record_hash_plan.h"

namespace vorlex {

class TDataCursor;
class TDataFile;

class TResultRowRun {
 public:
  // Whether Result's rows may be stored this way: a table whose rows
  // AppendPrivateResultRow may store, whose data file caches no block,
  // keeps no before-images and has no deleted slot to use again.
  static bool Fits(TDataCursor& Result);
  // Whether about ExpectedRows rows are more than Result's data cache
  // holds. Fewer rows stay in the cache when appended one by one: a query
  // executed again reads them back from memory, and emptying the table
  // before the next execution has no file to cut.
  static bool OutgrowsCache(TDataCursor& Result, std::int64_t ExpectedRows);
  // The bytes of a run: large enough that a write carries many rows, small
  // enough to stay in the processor's caches while it fills.
  static constexpr std::size_t DefaultRunBytes = std::size_t{1} << 17;
  // A run holds as many rows as RunBytes take, at least one. The bytes the
  // record hash counts are settled here, once for all the rows.
  // REQUIRES: Fits(Result), and Result's definitions stay as they are while
  // the run lives (nothing else opens a private result).
  explicit TResultRowRun(TDataCursor& Result, std::size_t RunBytes = DefaultRunBytes);
  TResultRowRun(const TResultRowRun&) = delete;
  TResultRowRun& operator=(const TResultRowRun&) = delete;

  // Stores Row as the table's next record (REQUIRES: nothing reads Result's
  // records until Write, nor its position until Write or StandOnLast). On
  // success Row's header carries the new slot, and the answer is the
  // stored image (valid until the next Append or Write), or null when the
  // row went through the cache and the cursor stands on it. The answer's
  // record hash (header bytes 9-24) may not be written yet: the rows are
  // digested in groups, and every one before StandOnLast or Write ends. A
  // failure leaves the table to be emptied by its caller.
  const std::uint8_t* Append(std::uint8_t* Row);
  // Stands the cursor on the last row appended, as a single append leaves
  // it: the run moves it once, not for every row.
  void StandOnLast();
  // Writes the rows not written yet and stands on the last of them.
  void Write();

 private:
  // The rows digested together as they come: enough to fill the digest's
  // lanes a few times over, few enough that their images are still in the
  // processor's nearest cache.
  static constexpr std::int32_t HashGroupRows = 16;
  // The image of the run's row Row (from 0).
  std::uint8_t* ImageAt(std::int32_t Row);
  // Writes the record hash of the run's rows not digested yet.
  void DigestWaitingRows();

  TDataCursor& FResult;
  TDataFile& FFile;
  std::size_t FRecordSize = 0;
  // Rows a run holds before it is written.
  std::int32_t FMost = 1;
  // The record number of the run's first row, and the rows in it.
  std::int32_t FFirst = 0;
  std::int32_t FCount = 0;
  // The run's first rows whose record hash is written.
  std::int32_t FDigested = 0;
  // Whether the cursor stands on the run's last row.
  bool FStanding = true;
  std::vector<char> FImages;
  TRecordHashPlan FHash;
};

}  // namespace vorlex
