// TKeyIntervals: key ranges of the current index that hold the records whose
// first key field lies in a stretch of values, built so that the index's own
// key order decides membership and never a guess about which key follows
// another. A range is inclusive at both ends (as the set and count walks take
// it); a strict bound is the inclusive range minus the keys equal to the
// bound (see TKeyRangeSet), which stays exact under a collation where texts
// that differ only in case or punctuation sort between two others.
//
// Where the key parts stand in the index order:
//   - the has-value byte comes first, so NULL keys (has-value 0, zeroed data)
//     precede every value in an ascending field and follow every value in a
//     descending one;
//   - a part of has-value 0 and all-0xFF data lies between the NULL keys and
//     the values in either direction, since no stored key holds it;
//   - the bytes after the first field are filled with the lowest (highest)
//     bytes of each later field's direction, and the record-ID suffix with 0
//     (0xFF), so the range takes every key of the first field's stretch.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

// Inclusive key range of the current index; both keys are full key images.
struct TKeyInterval {
  std::vector<char> Low;
  std::vector<char> High;
};

// The records of a condition as key ranges: the union of Add without the
// union of Remove. Every Remove range lies inside the Add ranges.
struct TKeyRangeSet {
  std::vector<TKeyInterval> Add;
  std::vector<TKeyInterval> Remove;
};

class TKeyIntervals {
 public:
  // Tree's current index must be a real index (not physical order) with at
  // least one key field; it must not change while this object is used.
  explicit TKeyIntervals(const TIndexTree& ATree);

  // Bytes of the first field's part of a key: has-value byte and image.
  std::uint16_t PartLength() const { return FirstPartLength; }
  bool Descending() const { return FirstDescending; }

  // Value parts (PartLength bytes, has-value byte first) in value order,
  // mapped to the index's direction here.
  TKeyInterval Equal(const char* Part) const;
  TKeyInterval Between(const char* LowPart, const char* HighPart) const;
  // Every value at or above (at or below) Part; NULL keys excluded.
  TKeyInterval AtLeast(const char* Part) const;
  TKeyInterval AtMost(const char* Part) const;
  // The keys whose first field is NULL; every key of the index.
  TKeyInterval Nulls() const;
  TKeyInterval All() const;

 private:
  enum class TRest : std::uint8_t { Low, High };
  // Part followed by the rest of the key filled as Rest says.
  std::vector<char> Key(const std::vector<char>& Part, TRest Rest) const;
  std::vector<char> Key(const char* Part, TRest Rest) const;
  // A first-field part of one has-value byte and data of one repeated byte.
  std::vector<char> FillPart(std::uint8_t HasValue, std::uint8_t Data) const;
  // The first field's lowest and highest part in index order, and the part
  // between the NULL keys and the values.
  std::vector<char> LowestPart() const;
  std::vector<char> HighestPart() const;
  std::vector<char> SeparatorPart() const { return FillPart(0, 0xFF); }

  const TIndexTree& Tree;
  std::uint16_t FirstPartLength = 0;
  bool FirstDescending = false;
};

}  // namespace vorlex
