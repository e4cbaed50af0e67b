// TKeyFills: what each byte of a key image of the current index can hold,
// and the filling of a key's tail with the lowest or highest bytes in the
// index's order. Searches and range starts fill the bytes after their
// significant part low, range ends high, so that a key of leading fields
// (or of a string prefix) lies before (after) every key it matches.
//
// The order is the tree's: ascending bytes are lowest at 0 and highest at
// 0xFF, strings at the locale's first and last character of its map,
// descending fields the other way round; the record-ID suffix of a
// non-unique index (and any byte past the key fields) counts as ascending.
#pragma once

#include <array>
#include <cstdint>

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

class TKeyFills {
 public:
  // Tree is the current index; CharMap the locale's characters in collation
  // order (entry 0 the first, entry 255 the last). Both must outlive this.
  TKeyFills(const TIndexTree& ATree, const std::array<std::uint8_t, 256>& ACharMap)
      : Tree(ATree), CharMap(ACharMap) {}

  // The data type of the key part that covers byte Position of a key (its
  // has-value byte included). The full-text index: the first three bytes
  // (has-value and field number) are unsigned 16-bit, the 61 word bytes a
  // string, the last four the record number (32-bit integer). Bytes past
  // the key fields: the 32-bit record ID.
  std::uint8_t GetIndexFieldDataType(std::uint16_t Position) const;
  // Whether that key part is descending (never for the full-text index or
  // the record ID).
  bool GetIndexFieldDescending(std::uint16_t Position) const;

  // Fill Key from byte From up to the key length with the lowest (highest)
  // byte each position can hold. Nothing when From is at or past the end.
  void SetLowBytes(char* Key, std::uint16_t From) const;
  void SetHighBytes(char* Key, std::uint16_t From) const;

  // The compare length of a key of the first FieldCount key fields and the
  // first PartialLength characters of the next one: per whole field its
  // has-value byte and indexed size, then 1 + PartialLength when that is
  // not 0. FieldCount is held to the key fields and PartialLength to the
  // next field's size; never more than the key length.
  std::uint16_t LeadingFieldsLength(std::int32_t FieldCount, std::uint16_t PartialLength) const;

 private:
  enum class TFill : std::uint8_t { Low, High };
  void Fill(char* Key, std::uint16_t From, TFill Which) const;
  // The key field covering Position; null for the record-ID suffix.
  const TKeyFieldInfo* FieldAt(std::uint16_t Position) const;

  const TIndexTree& Tree;
  const std::array<std::uint8_t, 256>& CharMap;
};

}  // namespace vorlex
