// The groups of a GROUP BY kept in memory while the rows are read, so that
// a row joins its group without a search and a rewrite of the result table.
// Each group is a record image in the result cursor's layout, filed under its
// key in the result's current (grouping) index and ordered by that index's
// own key comparison: two rows fall in one group exactly when the index would
// find the one from the other. The groups go to the result table once, in the
// order they first appeared, so that they get the record IDs (the tie-break
// of the result's ORDER BY index) a row-by-row append gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace vorlex {

class TDataCursor;

// What a lookup of a row found.
enum class TGroupLookup {
  Found,  // the row belongs to a kept group
  Added,  // the row starts a new group, kept as the row's image
  Full,   // the row starts a new group that does not fit; nothing was kept
};

class TGroupBuffer {
 public:
  // REQUIRES: Result is open on the grouping index and stays on it while
  // the buffer is in use. MemoryLimit bounds the bytes the group records and
  // keys take; 0 keeps no group at all (every lookup answers Full).
  TGroupBuffer(TDataCursor& Result, std::size_t MemoryLimit);
  TGroupBuffer(const TGroupBuffer&) = delete;
  TGroupBuffer& operator=(const TGroupBuffer&) = delete;

  // Looks up the group of Row (a result record image). Found: Group points
  // at the kept group record, valid until the next lookup. Added: Row's
  // image is kept as its group's record.
  TGroupLookup Lookup(const std::uint8_t* Row, std::uint8_t*& Group);
  // Appends every kept group to the result table in the order the groups
  // first appeared, then keeps none.
  void WriteGroups();
  std::size_t GetGroupCount() const { return FCount; }

 private:
  // Orders group numbers by their keys; ProbeGroup stands for the probe.
  struct TKeyOrder {
    const TGroupBuffer* Buffer;
    bool operator()(std::uint32_t A, std::uint32_t B) const;
  };
  static constexpr std::uint32_t ProbeGroup = UINT32_MAX;
  const char* KeyOf(std::uint32_t Group) const;

  TDataCursor& FResult;
  std::size_t FRecordSize;
  std::size_t FKeyLength;
  std::size_t FMemoryLimit;
  std::size_t FCount = 0;
  std::vector<std::uint8_t> FRecords;
  std::vector<char> FKeys;
  std::vector<char> FProbe;
  std::set<std::uint32_t, TKeyOrder> FIndex;
};

}  // namespace vorlex
