// The bytes of one cached block. A cached block's bytes are, as a rule,
// placed right behind its buffer object in one heap block (see
// TBuffer::Make), so that a block taken into the cache costs one allocation
// and its bytes sit beside the buffer's bookkeeping: an open transaction
// holds one buffer for every record it appended until the commit. Growing
// past that place, or a buffer made without one, takes storage of its own.
// The member names follow the standard vector's, whose place this takes, so
// that code written against the bytes of a buffer reads the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlex {

class TBlockBytes {
 public:
  TBlockBytes() = default;
  ~TBlockBytes();
  TBlockBytes(const TBlockBytes&) = delete;
  // Copies the contents, resizing to them.
  TBlockBytes& operator=(const TBlockBytes& Other);
  TBlockBytes& operator=(const std::vector<char>& Other);

  // Capacity bytes at Place become the storage; only before the first
  // resize. Place stays owned by whoever made it.
  void UsePlace(char* Place, std::size_t Capacity);
  // UsePlace for bytes that hold no storage of their own, taking the first
  // Filled of the Capacity bytes at Place as they are (their maker writes
  // them before it reads them); at most Capacity. Inline: every record a
  // transaction appends is made so.
  void TakePlace(char* Place, std::size_t Capacity, std::size_t Filled) {
    Bytes = Place;
    Room = static_cast<std::uint32_t>(Capacity < MaxSize ? Capacity : MaxSize);
    Owned = 0;
    Count = static_cast<std::uint32_t>(Filled < Room ? Filled : Room);
  }

  char* data() { return Bytes; }
  const char* data() const { return Bytes; }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  char* begin() { return Bytes; }
  char* end() { return Bytes + Count; }
  const char* begin() const { return Bytes; }
  const char* end() const { return Bytes + Count; }
  char& operator[](std::size_t At) { return Bytes[At]; }
  const char& operator[](std::size_t At) const { return Bytes[At]; }
  // Keeps the first bytes; bytes added are Fill. At most MaxSize bytes.
  void resize(std::size_t NewCount, char Fill = '\0');
  // resize for a caller that writes every byte added before it reads any
  // (a page decoding its entries into its slots): they are not filled.
  void resize_for_overwrite(std::size_t NewCount);
  // Room for NewRoom bytes at least, taken at once: for bytes that will
  // grow a little at a time to a size known beforehand (a page's slots, one
  // key after another, up to a full page), which would otherwise move to
  // fresh storage at every doubling. At most MaxSize.
  void reserve(std::size_t NewRoom);
  std::size_t capacity() const { return Room; }

  // Blocks are far smaller; the bound keeps the sizes in 32 bits.
  static constexpr std::size_t MaxSize = 0x7FFFFFFF;

  operator std::vector<char>() const { return std::vector<char>(begin(), end()); }

 private:
  void Assign(const char* Source, std::size_t SourceCount);
  // At least NewCount bytes of room; KeepBytes keeps the current ones when
  // the bytes move to larger storage.
  void Reserve(std::size_t NewCount, bool KeepBytes);
  // Moves the bytes to storage of Larger bytes, more than Room.
  void MoveTo(std::size_t Larger, bool KeepBytes);

  // 16 bytes in all: a transaction keeps one for every record it appends.
  char* Bytes = nullptr;
  std::uint32_t Count = 0;
  std::uint32_t Room : 31 = 0;  // bytes available at Bytes
  std::uint32_t Owned : 1 = 0;  // Bytes is storage of its own, else the given place
};

}  // namespace vorlex
