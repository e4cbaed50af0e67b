// Rows appended to a private temporary result whose only index is its
// primary index are stored without their keys; the index is filled from
// them once, in key order and from the leaves up, after the last append. A
// key added row by row costs a descent from the root and half-full page
// splits, more than the row's own record. Each row's key is taken as it is
// stored, so that the fill need not read every record back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/execution/integer_result_key.h"

namespace vorlex {

class TDataCursor;
class TResultRowRun;

class TLaterResultKeys {
 public:
  // Active when Allowed (nothing reads the result through its index while
  // the rows come), about ExpectedRows rows may come, at least
  // MinimumExpectedRows, and Result is an empty private temporary table with
  // no secondary index that gives its rows fresh record IDs. The fill ends
  // with a refresh of the result cursor, which costs more than the keys of a
  // few dozen rows added as they come (a point query's single row).
  static constexpr std::int64_t MinimumExpectedRows = 64;
  TLaterResultKeys(TDataCursor& Result, bool Allowed, std::int64_t ExpectedRows);
  // When not finished, the result is emptied: its records have no keys.
  ~TLaterResultKeys();
  TLaterResultKeys(const TLaterResultKeys&) = delete;
  TLaterResultKeys& operator=(const TLaterResultKeys&) = delete;

  // Whether appends leave the keys out.
  bool Active() const { return FActive; }
  // Whether appends, while active, store their rows with AppendPrivately;
  // the fill then writes the last run of them and brings the table's stamps
  // up to date for them.
  bool Private() const { return FActive && FPrivate; }
  // Whether the keys are taken as the rows come (else the fill reads them
  // from the records).
  bool KeepsKeys() const { return FKeeping; }
  // Stores Row as AppendPrivateResultRow does (REQUIRES: Private()), in
  // runs written to the file at once when the table allows it, and takes
  // its key as Keep does. The cursor stands on the row once the run is
  // written (at the latest when the keys are filled).
  void AppendPrivately(std::uint8_t* Row);
  // Takes the key of the row just appended, from the result cursor's
  // current record (an append leaves the stored row there).
  void Keep();
  // Fills the primary index from the records appended (nothing when not
  // active); on a failure the result is emptied and the failure raised.
  void Finish();

 private:
  // Takes the key of record Number from Stored, its bytes.
  void KeepKey(const std::uint8_t* Stored, std::int32_t Number);
  // Whether Key, about to be taken, orders after the key taken last (or is
  // the first) in the primary index's order.
  bool FollowsLast(const char* Key);

  TDataCursor& FResult;
  bool FActive = false;
  bool FPrivate = false;
  // Keys are taken while the cursor stands on the primary index and they
  // fit the memory a fill may sort; otherwise the fill reads the records.
  bool FKeeping = false;
  std::uint16_t FKeyLength = 0;
  // The key made straight from the row when its fields are all integers.
  TIntegerResultKey FIntegerKey;
  // Whether a row's key is made from the image its run stores, without the
  // cursor standing on the row: an integer key within the stored bytes.
  bool FKeysFromImages = false;
  // The keys taken: the first FKeyBytes bytes of FKeys. The vector grows by
  // doubling ahead of the rows, so that a row's key is written in place
  // without a resize (and its zero-fill) for every row.
  std::size_t FKeyBytes = 0;
  std::vector<char> FKeys;
  std::vector<std::int32_t> FNumbers;
  // Whether each key taken ordered above the one before it, so that the
  // fill need not check their order again (rows usually come in key order:
  // fresh record IDs, or groups in the order of their index). Keys that
  // repeat or go back (DISTINCT, an ORDER BY on another column) leave the
  // fill to sort them and to find a repeated unique key.
  bool FAscending = true;
  // Whether the index orders its keys as their bytes, and whether they are
  // short enough to be compared as two numbers (those of the last key kept).
  bool FBytewise = false;
  bool FShortKeys = false;
  std::uint64_t FLastHead = 0;
  std::uint64_t FLastTail = 0;
  // The private rows' run, when the table takes its rows that way.
  std::unique_ptr<TResultRowRun> FRun;
};

}  // namespace vorlex
