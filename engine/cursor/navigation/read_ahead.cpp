// The read-ahead hints the data file's cache asks for while it reads a
// record in a direction: how many of the following records in that
// direction belong to the cursor's set and may be read in the same go.
#include <algorithm>

#include "engine/cursor/navigation/cursor_navigation.h"

namespace vorlex {

std::int32_t TCursorNavigation::GetNumReadAheadRecords(std::int32_t Count,
                                                       TReadDirection Direction) {
  std::int32_t N = 1;
  if (Count > 1 && Direction != TReadDirection::None) {
    if (Tree.GetIsPhysicalNavigation()) {
      N = CountSequentialPhysicalRecords(Count, Direction);
    } else {
      N = Tree.CountSequentialAtPosition(Count, Direction == TReadDirection::Forward);
    }
  }
  N = std::max<std::int32_t>(N, 1);
  ++ReadAheadQuestions;
  ReadAheadRecords += N;
  return N;
}

std::int32_t TCursorNavigation::CountSequentialPhysicalRecords(std::int32_t Count,
                                                               TReadDirection Direction) {
  const TRecordsBitmap& Bits = Tree.Filters().Bitmap;
  const bool Forward = Direction != TReadDirection::Backward;
  const std::int32_t Step = Forward ? 1 : -1;
  const std::int32_t Last = Bits.GetNumOfBits();
  const std::int32_t MaxGap = Count / 4 + 2;
  std::int32_t Result = 0;
  std::int32_t Gap = 0;
  for (std::int32_t N = Tree.GetPhysicalPosition() + Step; Result < Count; N += Step) {
    if (N < 1 || N > Last) break;
    if (Bits.IsBitSet(N)) {
      // A short run of hidden records before a visible one is read too.
      Result += Gap + 1;
      Gap = 0;
    } else if (++Gap > MaxGap) {
      break;
    }
  }
  return std::clamp<std::int32_t>(Result, 1, std::max<std::int32_t>(Count, 1));
}

}  // namespace vorlex
