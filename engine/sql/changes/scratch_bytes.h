// Working bytes of a row being changed (a record image, a value being
// converted), zero-filled as far as their user reads them: on the stack up
// to a size that covers the usual record and column, on the heap beyond it.
// A change runs once per row, and a heap block per row and value costs more
// than storing the value itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlex {

template <std::size_t LocalSize>
class TScratchBytes {
 public:
  // Size bytes, all zero.
  explicit TScratchBytes(std::size_t Size) : TScratchBytes(Size, Size) {}
  // Size bytes of which the first Cleared (at most Size) are zero and the
  // rest undefined: a user that reads only a known part of a large area
  // clears only that part.
  TScratchBytes(std::size_t Size, std::size_t Cleared) : FSize(Size) {
    if (Size > LocalSize) {
      FHeap.assign(Size, 0);
    } else {
      std::memset(FLocal.data(), 0, Cleared < Size ? Cleared : Size);
    }
  }

  TScratchBytes(const TScratchBytes&) = delete;
  TScratchBytes& operator=(const TScratchBytes&) = delete;

  char* Data() { return FSize > LocalSize ? FHeap.data() : FLocal.data(); }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(Data()); }
  std::size_t Size() const { return FSize; }

 private:
  std::size_t FSize;
  std::array<char, LocalSize> FLocal;
  std::vector<char> FHeap;
};

}  // namespace vorlex
