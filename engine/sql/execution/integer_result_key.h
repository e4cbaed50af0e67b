// The key of a result row whose key fields are all 32-bit integers (a
// result in the order of integer columns, ended by the record ID), made
// straight from the row's bytes. The general key building walks the field
// list and dispatches on every field's type for every row; a result's keys
// taken row by row as the rows are stored pay that walk for each of them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // GetKeyValues makes it. REQUIRES: Fits(). In line: a result's rows take
  // their keys one by one as they are stored.
  void Make(const std::uint8_t* Record, char* Key) const {
    for (const TPart& Part : FParts) {
      // A value's key bytes are those of FlipIntegerBits (most significant
      // first, sign bit flipped); no value has zeros.
      const bool HasValue = Part.System || Record[Part.Offset] != 0;
      std::uint32_t Bytes = 0;
      if (HasValue) {
        std::memcpy(&Bytes, Record + Part.Offset + (Part.System ? 0 : 1), sizeof Bytes);
        Bytes ^= 0x80000000u;
        if constexpr (std::endian::native == std::endian::little) Bytes = __builtin_bswap32(Bytes);
      }
      Key[0] = HasValue ? 1 : 0;
      std::memcpy(Key + 1, &Bytes, sizeof Bytes);
      Key += 1 + sizeof Bytes;
    }
  }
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
