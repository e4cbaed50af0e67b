// Moves of a few bytes in line. A column's value or a key's leading field
// is mostly one to sixteen bytes and is moved once or more for every row;
// a call into the library's memcpy costs more than such a move. Runs of up
// to sixteen bytes take two overlapping loads and stores of one width;
// longer ones go to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorlex {

namespace short_copy_detail {

template <class TWord>
inline void CopyOverlapping(char* To, const char* From, std::size_t Size) {
  TWord Head = 0;
  TWord Tail = 0;
  std::memcpy(&Head, From, sizeof Head);
  std::memcpy(&Tail, From + Size - sizeof Tail, sizeof Tail);
  std::memcpy(To, &Head, sizeof Head);
  std::memcpy(To + Size - sizeof Tail, &Tail, sizeof Tail);
}

}  // namespace short_copy_detail

// Copies Size bytes from From to To; the two must not overlap.
inline void CopyShort(void* To, const void* From, std::size_t Size) {
  char* Target = static_cast<char*>(To);
  const char* Source = static_cast<const char*>(From);
  if (Size > 16) {
    std::memcpy(Target, Source, Size);
  } else if (Size >= 8) {
    short_copy_detail::CopyOverlapping<std::uint64_t>(Target, Source, Size);
  } else if (Size >= 4) {
    short_copy_detail::CopyOverlapping<std::uint32_t>(Target, Source, Size);
  } else if (Size >= 2) {
    short_copy_detail::CopyOverlapping<std::uint16_t>(Target, Source, Size);
  } else if (Size == 1) {
    Target[0] = Source[0];
  }
}

}  // namespace vorlex
