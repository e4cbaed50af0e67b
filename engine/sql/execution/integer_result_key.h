// The key of a result row whose key fields are all 32-bit integers (a
// result in the order of integer columns, ended by the record ID), made
// straight from the row's bytes. The general key building walks the field
// list and dispatches on every field's type for every row; a result's keys
// taken row by row as the rows are stored pay that walk for each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlex {

class TIndexTree;

class TIntegerResultKey {
 public:
  // Fits no key.
  TIntegerResultKey() = default;
  // Settles the key of Tree's current index. Fits() only when its key is a
  // unique one of 32-bit integer fields filling the key exactly.
  explicit TIntegerResultKey(const TIndexTree& Tree);

  bool Fits() const { return FFits; }
  // Key (the index's key length) for Record, byte for byte as the cursor's
  // GetKeyValues makes it. REQUIRES: Fits().
  void Make(const std::uint8_t* Record, char* Key) const;
  // The record bytes Make reads: it reads none past them.
  std::size_t Reach() const { return FReach; }

 private:
  // One key field: where its has-value byte (a table field) or its value
  // (the record ID, which always has one) stands in the record.
  struct TPart {
    std::uint16_t Offset = 0;
    bool System = false;
  };
  bool FFits = false;
  std::size_t FReach = 0;
  std::vector<TPart> FParts;
};

}  // namespace vorlex
