// The read-ahead hints the data file's cache asks for while it reads a
// record in a direction: how many of the following records in that
// direction belong to the cursor's set and may be read in the same go.
#include <algorithm>
#include <bit>

#include "engine/cursor/btree/key_bytes.h"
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

// The gap of clear bits a read ahead of Count records bridges.
std::int32_t BridgedGap(std::int32_t Count) {
  return std::min(Count / 4 + 2, MaxBridgedGap);
}

// The first record of Bits from From to To (both included; downward when To
// lies below From) whose bit is Wanted, 0 when there is none (records past
// either end of the set are none). Whole words at a time: the hints are
// asked on every miss of the cache, and asking bit by bit cost a call per
// record of the reach.
std::int32_t FirstWithin(const TRecordsBitmap& Bits, std::int32_t From, std::int32_t To,
                         bool Wanted) {
  const bool Forward = To >= From;
  const std::int32_t Low = std::max<std::int32_t>(Forward ? From : To, 1);
  const std::int32_t High = std::min(Forward ? To : From, Bits.GetNumOfBits());
  if (Low > High) return 0;
  const std::uint32_t* Words = Bits.GetBits();
  // Bit indexes (record number - 1) and the words that hold them.
  const std::int32_t LowBit = Low - 1;
  const std::int32_t HighBit = High - 1;
  const std::int32_t FirstWord = LowBit / 32;
  const std::int32_t LastWord = HighBit / 32;
  const auto WordAt = [&](std::int32_t W) {
    std::uint32_t Word = Wanted ? Words[W] : ~Words[W];
    if (W == FirstWord) Word &= ~std::uint32_t{0} << (LowBit % 32);
    if (W == LastWord) Word &= ~std::uint32_t{0} >> (31 - HighBit % 32);
    return Word;
  };
  if (Forward) {
    for (std::int32_t W = FirstWord; W <= LastWord; ++W)
      if (const std::uint32_t Word = WordAt(W)) return W * 32 + std::countr_zero(Word) + 1;
  } else {
    for (std::int32_t W = LastWord; W >= FirstWord; --W)
      if (const std::uint32_t Word = WordAt(W)) return W * 32 + 31 - std::countl_zero(Word) + 1;
  }
  return 0;
}

// Records from From on in Direction (From itself counted when Inclusive)
// up to the last set one of Bits within reach, bridging gaps of at most
// BridgedGap(Count) clear bits; 1 ... Span (Count when Span is smaller),
// ending at the Count-th set record at the latest. The set records of the
// reach are visited a word at a time: a read ahead through a dense set is
// asked for on every miss of the cache, and searching run by run cost two
// searches for every short run.
std::int32_t CountSequentialSetRecords(const TRecordsBitmap& Bits, std::int32_t From,
                                       bool Inclusive, std::int32_t Count, TReadDirection Direction,
                                       std::int32_t Span = 0) {
  const bool Forward = Direction != TReadDirection::Backward;
  const std::int32_t Step = Forward ? 1 : -1;
  const std::int64_t Start = Inclusive ? From : static_cast<std::int64_t>(From) + Step;
  const std::int32_t Last = Bits.GetNumOfBits();
  const std::int32_t Kept = std::max<std::int32_t>(Count, 1);
  const std::int32_t Wanted = std::max(Kept, Span);
  const std::int32_t MaxGap = BridgedGap(Count);
  if (Start < 1 || Start > Last) return 1;
  // A set record Wanted records from Start ends the count, and one past
  // the reach could only follow a gap wider than MaxGap.
  const std::int64_t Far = Start + static_cast<std::int64_t>(Step) * (Wanted + MaxGap);
  const auto LowBit =
      static_cast<std::int32_t>((Forward ? Start : std::max<std::int64_t>(Far, 1)) - 1);
  const auto HighBit =
      static_cast<std::int32_t>((Forward ? std::min<std::int64_t>(Far, Last) : Start) - 1);
  const std::uint32_t* Words = Bits.GetBits();
  const std::int32_t FirstWord = LowBit / 32;
  const std::int32_t LastWord = HighBit / 32;
  const auto WordAt = [&](std::int32_t W) {
    std::uint32_t Word = Words[W];
    if (W == FirstWord) Word &= ~std::uint32_t{0} << (LowBit % 32);
    if (W == LastWord) Word &= ~std::uint32_t{0} >> (31 - HighBit % 32);
    return Word;
  };
  // The last set record taken, the records from Start up to it, and the
  // set records among them.
  std::int64_t Taken = Start - Step;
  std::int32_t Result = 0;
  std::int32_t Placed = 0;
  // Takes set record N; false when the count ends there.
  const auto Take = [&](std::int64_t N) {
    if ((N - Taken) * Step - 1 > MaxGap) return false;
    Taken = N;
    Result = static_cast<std::int32_t>((N - Start) * Step + 1);
    return Result < Wanted && ++Placed < Kept;
  };
  bool Going = true;
  if (Forward) {
    for (std::int32_t W = FirstWord; Going && W <= LastWord; ++W)
      for (std::uint32_t Word = WordAt(W); Going && Word != 0; Word &= Word - 1)
        Going = Take(std::int64_t{W} * 32 + std::countr_zero(Word) + 1);
  } else {
    for (std::int32_t W = LastWord; Going && W >= FirstWord; --W)
      for (std::uint32_t Word = WordAt(W); Going && Word != 0;) {
        const int Bit = 31 - std::countl_zero(Word);
        Word &= ~(std::uint32_t{1} << Bit);
        Going = Take(std::int64_t{W} * 32 + Bit + 1);
      }
  }
  return std::clamp<std::int32_t>(Result, 1, Wanted);
}

// Whether Bits holds a record after From in Direction within the reach of a
// read ahead of Count records: without one every count from From is 1.
bool SetRecordWithinReach(const TRecordsBitmap& Bits, std::int32_t From, std::int32_t Count,
                          TReadDirection Direction) {
  const std::int32_t Step = Direction == TReadDirection::Backward ? -1 : 1;
  return FirstWithin(Bits, From + Step, From + Step * (BridgedGap(Count) + 1), true) != 0;
}

// Whether the key next to the tree's position in Direction lies outside
// its range, or the position's leaf has no key there: a read ahead then
// takes the current record alone (the count below ends at the leaf's edge
// as well). A read through an equality range, as a join reads its target
// for each outer row, mostly stands on the range's only key. The position's
// own copy of its leaf shows it, as the count would read it; a deferred
// position has no copy to show it and is counted.
bool ReadEndsAtPosition(TIndexTree& Tree, TReadDirection Direction) {
  const TKeyRange& Range = Tree.Range();
  auto* Page = const_cast<TPage*>(Tree.GetPositionPage());
  const std::int32_t Slot = Tree.GetPositionSlot();
  if (!Range.Active || Page == nullptr || Slot < 1 || Slot > Page->GetNumberOfKeys()) return false;
  const bool Forward = Direction == TReadDirection::Forward;
  const std::int32_t Next = Forward ? Slot + 1 : Slot - 1;
  if (Next < 1 || Next > Page->GetNumberOfKeys()) return true;
  return Forward ? CompareTreeKeys(Tree, Page->GetKey(Next), Range.EndKey.data()) > 0
                 : CompareTreeKeys(Tree, Page->GetKey(Next), Range.StartKey.data()) < 0;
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

std::int32_t TCursorNavigation::GetNumReadAheadRecords(std::int32_t Count, TReadDirection Direction,
                                                       std::int32_t Span) {
  Span = std::max(Span, Count);
  std::int32_t N = 1;
  const TScanReadAhead* Scan = RunningScan;
  if (Scan != nullptr && Direction == Scan->Order() && Direction != TReadDirection::None) {
    N = Count > 1
            ? CountSequentialSetRecords(Scan->Scanned(), Scan->GetNext(), true, Count, Direction)
            : 1;
  } else if (Count > 1 && Direction != TReadDirection::None) {
    if (Tree.GetIsPhysicalNavigation()) {
      N = CountSequentialPhysicalRecords(Count, Direction, Span);
    } else {
      // Under filters the run of consecutive record numbers ends where the
      // set thins out: records the filters reject are read only across
      // short gaps, as a physical walk reads them, and are not kept, so
      // the run may span up to Span records while it keeps Count: a read
      // of a leaf's records then takes the leaf's whole share of the set,
      // with the read lock the step onto the leaf took. A set with no
      // record within reach of the current one (a sparse set, most often)
      // answers 1 before the leaf is counted.
      const TRecordFilter& Combined = Tree.Filters();
      const std::int32_t Current = Combined.Active ? Tree.GetCurrentRecordNumber() : 0;
      if (ReadEndsAtPosition(Tree, Direction)) {
        N = 1;
      } else if (!Combined.Active ||
                 SetRecordWithinReach(Combined.Bitmap, Current, Count, Direction)) {
        N = Tree.CountSequentialAtPosition(Combined.Active ? Span : Count,
                                           Direction == TReadDirection::Forward);
        if (N > 1 && Combined.Active)
          N = std::min(
              N, CountSequentialSetRecords(Combined.Bitmap, Current, true, Count, Direction, N));
      }
    }
  }
  N = std::max<std::int32_t>(N, 1);
  ++ReadAheadQuestions;
  ReadAheadRecords += N;
  return N;
}

bool TCursorNavigation::KeepsReadAheadRecord(std::int32_t Number, TReadDirection Direction) const {
  // The same set the count above walked for this read.
  const TScanReadAhead* Scan = RunningScan;
  if (Scan != nullptr && Direction == Scan->Order()) return Scan->Scanned().IsBitSet(Number);
  const TRecordFilter& Combined = Tree.Filters();
  if (Tree.GetIsPhysicalNavigation() || Combined.Active) return Combined.Bitmap.IsBitSet(Number);
  return true;
}

std::int32_t TCursorNavigation::CountSequentialPhysicalRecords(std::int32_t Count,
                                                               TReadDirection Direction,
                                                               std::int32_t Span) {
  return CountSequentialSetRecords(Tree.Filters().Bitmap, Tree.GetPhysicalPosition(), false, Count,
                                   Direction, Span);
}

}  // namespace vorlex
