// TJoinRange: how a join reads its target through an index when its
// condition is one equality between a column of the target that leads one
// of the target's indexes and a value of the rows read before it. For each
// outer row the target's cursor is narrowed to the keys equal to that value,
// a descent of the index, where the join filter would judge the whole table
// again. Only columns whose key images are exact (integers, dates, times,
// booleans) qualify; other joins keep the filter with its own comparison
// rules. The range matches what the filter matches: the value takes the
// column's type as the filter's constant does, a NULL value finds the NULL
// keys, and a value the column cannot hold finds no row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlex {

class TDataCursor;
class TExpToken;
class TDataQuery;
class TSourceTable;

class TJoinRange {
 public:
  // The range for Condition (the join's condition, owned by the join) on
  // Target's open cursor, or null when the condition does not qualify or
  // the cursor carries filters or a range of its own.
  static std::unique_ptr<TJoinRange> Choose(TDataQuery& Query, TSourceTable& Target,
                                            TExpToken* Condition);
  TJoinRange(const TJoinRange&) = delete;
  TJoinRange& operator=(const TJoinRange&) = delete;

  // Narrows the target's cursor to the rows matching the current outer row
  // and leaves it before the first of them: position reset, current record
  // empty, so that its next read (which detects changes as every read)
  // starts at the range's first key.
  void Apply();
  // Whether the target's cursor stands on a key of the range whose next key
  // on the same leaf lies past the range's end, so that a forward read
  // would find no further row: the step, its page fetch and the read of the
  // record it stops on are left out. False whenever that cannot be seen
  // from the cursor's own copy of its leaf (on the leaf's last key, before
  // the first row, with filters on the cursor).
  bool PastLastRow() const;
  // Ends the range and puts the target's cursor back on the index it was on
  // (a cursor in physical order stays on the range's index).
  void End();

 private:
  // Puts the current outer row's value into FRecord; false when the column
  // cannot hold it.
  bool PutValue(TDataCursor& Cursor);
  // Writes both bounds whole (Lead: the bytes of the leading field, Length:
  // the key's) and, on a cursor without filters (Plain), the range's
  // positions; with filters the whole range is set.
  void SetBounds(TDataCursor& Cursor, bool Exact, bool Plain, std::uint16_t Length,
                 std::uint16_t Lead);

  TJoinRange(TDataQuery& AQuery, TSourceTable& ATarget, TExpToken& AColumn, TExpToken& AValue,
             std::uint8_t AIndex);

  TDataQuery& FQuery;
  TSourceTable& FTarget;
  TExpToken& FColumn;
  TExpToken& FValue;
  // A value that is a column of a table read before, of the column's own
  // type and size, is copied from that table's record as it is stored;
  // other values are converted as the filter's constant is.
  struct TStoredCopy {
    const TSourceTable* Source = nullptr;
    std::uint16_t From = 0;  // offset in the source's record
    std::uint16_t To = 0;    // offset in the range's record
    std::uint16_t Size = 0;  // value bytes after the has-value byte
  };
  TStoredCopy FCopy;
  std::uint8_t FIndex;
  std::uint8_t FPreviousIndex = 0;
  bool FActive = false;
  // The range's bounds hold the index's fills after the leading field, so
  // that the next outer row writes its leading field alone.
  bool FBoundsFilled = false;
  std::vector<std::uint8_t> FRecord;
  std::vector<char> FStart;
  std::vector<char> FEnd;
};

}  // namespace vorlex
