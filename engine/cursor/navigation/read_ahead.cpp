// The read-ahead hints the data file's cache asks for while it reads a
// record in a direction: how many of the following records in that
// direction belong to the cursor's set and may be read in the same go.
#include <algorithm>

#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/navigation/scan_read_ahead.h"

namespace vorlex {

namespace {

// The longest run of clear bits a read ahead bridges. A gap is bridged
// because one read of a few records costs less than a read of its own; a
// large cache asks for thousands of records at a time, and bridging a
// quarter of that would read a sparse set's whole table for every record
// it holds.
constexpr std::int32_t MaxBridgedGap = 32;

// Records from From on in Direction (From itself counted when Inclusive)
// up to the last set one of Bits within reach, bridging short gaps of
// clear bits; 1 ... Count.
std::int32_t CountSequentialSetRecords(const TRecordsBitmap& Bits, std::int32_t From,
                                       bool Inclusive, std::int32_t Count,
                                       TReadDirection Direction) {
  const bool Forward = Direction != TReadDirection::Backward;
  const std::int32_t Step = Forward ? 1 : -1;
  const std::int32_t Last = Bits.GetNumOfBits();
  const std::int32_t MaxGap = std::min(Count / 4 + 2, MaxBridgedGap);
  std::int32_t Result = 0;
  std::int32_t Gap = 0;
  for (std::int32_t N = Inclusive ? From : From + Step; Result < Count; N += Step) {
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

}  // namespace

TScanReadAhead::TScanReadAhead(TCursorNavigation& ANavigation, const TRecordsBitmap& ASet,
                               TReadDirection AOrder)
    : Navigation(ANavigation), Set(ASet), ReadOrder(AOrder), Saved(ANavigation.RunningScan) {
  Navigation.RunningScan = this;
}

TScanReadAhead::~TScanReadAhead() {
  Navigation.RunningScan = Saved;
}

std::int32_t TCursorNavigation::GetNumReadAheadRecords(std::int32_t Count,
                                                       TReadDirection Direction) {
  std::int32_t N = 1;
  const TScanReadAhead* Scan = RunningScan;
  if (Scan != nullptr && Direction == Scan->Order() && Direction != TReadDirection::None) {
    N = Count > 1
            ? CountSequentialSetRecords(Scan->Scanned(), Scan->GetNext(), true, Count, Direction)
            : 1;
  } else if (Count > 1 && Direction != TReadDirection::None) {
    if (Tree.GetIsPhysicalNavigation()) {
      N = CountSequentialPhysicalRecords(Count, Direction);
    } else {
      N = Tree.CountSequentialAtPosition(Count, Direction == TReadDirection::Forward);
      // Under filters the run of consecutive record numbers ends where the
      // set thins out: records the filters reject are read only across
      // short gaps, as a physical walk reads them.
      const TRecordFilter& Combined = Tree.Filters();
      if (N > 1 && Combined.Active)
        N = std::min(N, CountSequentialSetRecords(Combined.Bitmap, Tree.GetCurrentRecordNumber(),
                                                  true, N, Direction));
    }
  }
  N = std::max<std::int32_t>(N, 1);
  ++ReadAheadQuestions;
  ReadAheadRecords += N;
  return N;
}

std::int32_t TCursorNavigation::CountSequentialPhysicalRecords(std::int32_t Count,
                                                               TReadDirection Direction) {
  return CountSequentialSetRecords(Tree.Filters().Bitmap, Tree.GetPhysicalPosition(), false, Count,
                                   Direction);
}

}  // namespace vorlex
