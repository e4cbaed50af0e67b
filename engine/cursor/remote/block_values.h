// The record blocks a cursor reads and writes in one go, as both sides of
// the remote road lay them out: Count records of RecordSize bytes and Count
// bookmarks of GetBookmarkSize bytes, back to back. A write or refresh marks
// each entry in its record's first byte with one of the statuses below.
#pragma once

#include <cstdint>
#include <span>

namespace vorlex {

// Block entry statuses (byte 0 of an entry's record).
inline constexpr std::uint8_t BlockEntryDone = 0;
inline constexpr std::uint8_t BlockEntryGone = 1;
inline constexpr std::uint8_t BlockEntryFailed = 2;

// One field's value for a block write, fields in logical order: the bytes
// of an ordinary field as its record slot holds them (PhysicalSize bytes
// after the null byte), or a BLOB's whole value.
struct TBlockFieldValue {
  bool HasValue = false;
  const std::uint8_t* Bytes = nullptr;
  std::uint32_t Length = 0;
};
using TBlockFieldValues = std::span<const TBlockFieldValue>;

}  // namespace vorlex
