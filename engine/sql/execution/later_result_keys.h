// Rows appended to a private temporary result whose only index is its
// primary index are stored without their keys; the index is filled from
// them once, in key order and from the leaves up, after the last append. A
// key added row by row costs a descent from the root and half-full page
// splits, more than the row's own record.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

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
  // Fills the primary index from the records appended (nothing when not
  // active); on a failure the result is emptied and the failure raised.
  void Finish();

 private:
  TDataCursor& FResult;
  bool FActive = false;
};

}  // namespace vorlex
