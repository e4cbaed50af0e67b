/*
 * Counts the bytes a compressed key can leave out at its front and back. The caller has to keep
 * the two ranges apart: for equal keys ending in zeros, both counts cover the same bytes.
 */
#include "engine/foundation/types/key_compression.h"

#include <cstring>

namespace vorlex {

std::int32_t GetDuplicateCount(const char* Bytes1, const char* Bytes2, std::uint16_t Count) {
  const std::int32_t limit =
      Count < VORLEX_MAX_COMPRESSION_COUNT ? Count : VORLEX_MAX_COMPRESSION_COUNT;
  std::int32_t equal = 0;
  while (equal < limit && Bytes1[equal] == Bytes2[equal]) ++equal;
  return equal;
}

std::int32_t GetTrailingCount(const char* LastByte, std::uint16_t Count) {
  const std::int32_t limit =
      Count < VORLEX_MAX_COMPRESSION_COUNT ? Count : VORLEX_MAX_COMPRESSION_COUNT;
  std::int32_t zeros = 0;
  while (zeros < limit && *(LastByte - zeros) == 0) ++zeros;
  return zeros;
}

void FillTrail(char* Bytes, std::int32_t Count) {
  // The cast changes no count the two functions above return, but 256 would clear nothing.
  std::memset(Bytes, 0, static_cast<std::uint8_t>(Count));
}

}  // namespace vorlex
