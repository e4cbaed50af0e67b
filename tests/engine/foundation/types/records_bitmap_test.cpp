/*
 * Compares TRecordsBitmap, a set of record numbers starting at 1 and packed into 32-bit words,
 * with std::set models that receive the same changes. ExpectSame checks the total, the membership
 * of each number and the unused bits of the last word. Searches take a position by reference,
 * exclude that position itself, and move it only when enough records are found. Small fixed cases
 * pin layout and limits; the random tests then combine, resize and search sets and compare each
 * result with the model.
 */
#include "engine/foundation/types/records_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <set>

namespace vorlex {
namespace {

using Model = std::set<std::int32_t>;

// Googletest's ASSERT macros need a void function, and by default a failure leaves only this
// helper while the calling test goes on.
void ExpectSame(const TRecordsBitmap& Bitmap, const Model& Records) {
  ASSERT_EQ(Bitmap.GetTotalBitsSet(), static_cast<std::int32_t>(Records.size()));
  for (std::int32_t n = 1; n <= Bitmap.GetNumOfBits(); ++n) {
    ASSERT_EQ(Bitmap.IsBitSet(n), Records.count(n) == 1) << n;
  }
  // Nothing is ever left above the end of the set in its words.
  if (Bitmap.GetWordCount() > 0 && Bitmap.GetRemainderBits() != 0) {
    // With 40 records the last word uses 8 bits, so shifting it right by 8 must leave 0. A
    // remainder of 0 is skipped because the last word is then fully used and may hold any pattern.
    const std::uint32_t last = Bitmap.GetBits()[Bitmap.GetWordCount() - 1];
    ASSERT_EQ(last >> Bitmap.GetRemainderBits(), 0u);
  }
}

void Fill(TRecordsBitmap& Bitmap, Model& Records, std::mt19937& Random, int Density) {
  for (std::int32_t n = 1; n <= Bitmap.GetNumOfBits(); ++n) {
    // Density is a percentage: the draw is 0 to 99, so 0 sets nothing and 100 sets every record.
    if (static_cast<int>(Random() % 100) < Density) {
      Bitmap.SetBit(n);
      Records.insert(n);
    }
  }
}

TEST(RecordsBitmap, EmptySet) {
  TRecordsBitmap bitmap;
  std::int32_t position = 0;
  EXPECT_FALSE(bitmap.GetNextBitsSet(position, 1));
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 0);
  position = 1;
  EXPECT_FALSE(bitmap.GetPreviousBitsSet(position, 1));
  EXPECT_EQ(bitmap.GetBits(), nullptr);
  // A set that was never given a size has no words, so setting or inverting everything must cope
  // with the null pointer and leave the total at 0.
  bitmap.SetBits();
  bitmap.NotBits();
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 0);
}

TEST(RecordsBitmap, LayoutAndPartialLastWord) {
  TRecordsBitmap bitmap;
  bitmap.SetNumOfBits(64);
  // Record n sits in word (n - 1) / 32 at bit (n - 1) % 32, counted from the lowest bit. Records 1
  // and 32 are thus bits 0 and 31 of the first word, which gives 0x80000001.
  for (std::int32_t n : {1, 32, 33, 64}) bitmap.SetBit(n);
  EXPECT_EQ(bitmap.GetBits()[0], 0x80000001u);
  EXPECT_EQ(bitmap.GetBits()[1], 0x80000001u);
  std::int32_t position = 1;
  // The start is excluded, so the second record after 1 is 33, following 32. Backwards from 65 the
  // third is 32, after 64 and 33.
  EXPECT_TRUE(bitmap.GetNextBitsSet(position, 2));
  EXPECT_EQ(position, 33);
  position = 65;
  EXPECT_TRUE(bitmap.GetPreviousBitsSet(position, 3));
  EXPECT_EQ(position, 32);
  position = 33;
  EXPECT_FALSE(bitmap.GetNextBitsSet(position, 2));  // only 64 follows
  EXPECT_EQ(position, 33);

  TRecordsBitmap forty;
  forty.SetNumOfBits(40);
  EXPECT_EQ(forty.GetRemainderBits(), 8);
  EXPECT_EQ(forty.GetWordCount(), 2);
  EXPECT_EQ(forty.GetRoundedBits(), 64);
  // The second word has 24 spare bits. Setting or inverting them would make the totals 64 and 24
  // instead of 40 and 0.
  forty.SetBits();
  EXPECT_EQ(forty.GetTotalBitsSet(), 40);
  forty.NotBits();
  EXPECT_EQ(forty.GetTotalBitsSet(), 0);
}

TEST(RecordsBitmap, SearchesThroughFullWords) {
  TRecordsBitmap bitmap;
  bitmap.SetNumOfBits(100);
  for (std::int32_t n = 1; n <= 32; ++n) bitmap.SetBit(n);
  std::int32_t position = 0;
  // Position 0 lies before the first record, so record 1 counts as the first hit and the tenth hit
  // is record 10, in the middle of a full word.
  EXPECT_TRUE(bitmap.GetNextBitsSet(position, 10));
  EXPECT_EQ(position, 10);
  bitmap.SetBit(70);
  position = 100;
  // Going down from 100 the hits are 70, 32, 31, 30 and 29. The search has to cross the empty word
  // for records 33 to 64 on the way.
  EXPECT_TRUE(bitmap.GetPreviousBitsSet(position, 5));
  EXPECT_EQ(position, 29);
}

TEST(RecordsBitmap, RecordNumbersOutsideTheSetAreIgnored) {
  TRecordsBitmap bitmap;
  bitmap.SetNumOfBits(10);
  bitmap.SetBit(0);
  bitmap.SetBit(-5);
  // Record 11 would still fit in the first 32-bit word, so only a comparison with the record count
  // of 10 can reject it; a check against the storage would let it through.
  bitmap.SetBit(11);
  bitmap.SetBit(100000);
  EXPECT_FALSE(bitmap.IsBitSet(0));
  EXPECT_FALSE(bitmap.IsBitSet(11));
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 0);
}

TEST(RecordsBitmap, ShrinkingClearsWhatLiesAboveTheNewEnd) {
  TRecordsBitmap bitmap;
  bitmap.SetNumOfBits(100);
  bitmap.SetBit(40);
  bitmap.SetBit(60);
  // Records 40 and 60 share the word for 33 to 64, so the cut at 50 must clear part of a word and
  // keep the rest. Growing back to 100 would otherwise bring 60 back.
  bitmap.SetNumOfBits(50);
  EXPECT_TRUE(bitmap.IsBitSet(40));
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 1);
  bitmap.SetNumOfBits(100);
  EXPECT_FALSE(bitmap.IsBitSet(60));
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 1);
  EXPECT_GE(bitmap.GetBitsSize(), 4 * bitmap.GetWordCount());
  // Within one word as well.
  bitmap.SetBit(98);
  // Both sizes need four words, so no word is dropped here and only masking the last one can
  // remove record 98.
  bitmap.SetNumOfBits(97);
  bitmap.SetNumOfBits(100);
  EXPECT_FALSE(bitmap.IsBitSet(98));
}

TEST(RecordsBitmap, LargestRecordNumbers) {
  // The largest count rounds up past the 32-bit range.
  const std::int32_t last = std::numeric_limits<std::int32_t>::max();
  TRecordsBitmap bitmap;
  // Adding 31 to this count to round it up would overflow a signed 32-bit integer. The right
  // result is 2^31 / 32 = 67108864 words, with 31 bits used in the last one.
  bitmap.SetNumOfBits(last);
  EXPECT_EQ(bitmap.GetWordCount(), 67108864);
  EXPECT_EQ(bitmap.GetRemainderBits(), 31);
  bitmap.SetBit(last);
  bitmap.SetBit(last - 40);
  std::int32_t position = last - 41;
  // From last - 41 the two hits are last - 40 and last. The backward search then starts on last,
  // excludes it and returns to last - 40.
  EXPECT_TRUE(bitmap.GetNextBitsSet(position, 2));
  EXPECT_EQ(position, last);
  EXPECT_TRUE(bitmap.GetPreviousBitsSet(position, 1));
  EXPECT_EQ(position, last - 40);
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 2);
  bitmap.SetNumOfBits(last - 1);
  EXPECT_EQ(bitmap.GetTotalBitsSet(), 1);
}

TEST(RecordsBitmap, OperationsMatchASetModel) {
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    // Sizes run from 0 to 199, so empty sets, partly filled last words and exact multiples of 32
    // can all come up.
    const std::int32_t size = static_cast<std::int32_t>(random() % 200);
    const int density = static_cast<int>(random() % 101);
    TRecordsBitmap a;
    TRecordsBitmap b;
    Model modelA;
    Model modelB;
    a.SetNumOfBits(size);
    b.SetNumOfBits(size);
    Fill(a, modelA, random, density);
    Fill(b, modelB, random, static_cast<int>(random() % 101));
    ExpectSame(a, modelA);

    Model expected;
    switch (random() % 7) {
      case 0:
        a.AndBits(b);
        std::set_intersection(modelA.begin(), modelA.end(), modelB.begin(), modelB.end(),
                              std::inserter(expected, expected.end()));
        break;
      case 1:
        a.OrBits(b);
        std::set_union(modelA.begin(), modelA.end(), modelB.begin(), modelB.end(),
                       std::inserter(expected, expected.end()));
        break;
      case 2:
        a.XorBits(b);
        std::set_symmetric_difference(modelA.begin(), modelA.end(), modelB.begin(), modelB.end(),
                                      std::inserter(expected, expected.end()));
        break;
      case 3:
        a.NotBits();
        for (std::int32_t n = 1; n <= size; ++n) {
          if (modelA.count(n) == 0) expected.insert(n);
        }
        break;
      case 4:
        a.SetBits();
        for (std::int32_t n = 1; n <= size; ++n) expected.insert(n);
        break;
      case 5:
        // The model result stays the empty set it was created as.
        a.ClearBits();
        break;
      default:
        a.Assign(b);
        expected = modelB;
        break;
    }
    ExpectSame(a, expected);

    // Clear a few and resize, the model along.
    for (int k = 0; k < 5 && size > 0; ++k) {
      const std::int32_t n = 1 + static_cast<std::int32_t>(random() % size);
      a.ClearBit(n);
      expected.erase(n);
    }
    const std::int32_t newSize = static_cast<std::int32_t>(random() % 250);
    a.SetNumOfBits(newSize);
    // Records equal to the new size survive, and only those above it go. When the set grows there
    // is nothing to erase.
    expected.erase(expected.upper_bound(newSize), expected.end());
    ExpectSame(a, expected);

    // Every next and previous search with several counts.
    for (std::int32_t from = 0; from <= newSize + 1; ++from) {
      for (std::int32_t count : {1, 2, 5, 33}) {
        // upper_bound leaves out a record at the start position, as lower_bound does for the
        // backward case. With records 3, 5 and 9 and a start at 5, one step forward gives 9 and
        // one step back gives 3.
        auto after = expected.upper_bound(from);
        std::int32_t position = from;
        const bool found = a.GetNextBitsSet(position, count);
        const auto remaining = std::distance(after, expected.end());
        ASSERT_EQ(found, remaining >= count) << from << " " << count;
        if (found) {
          // after already points at the first hit, hence count - 1 steps. In the backward check
          // below, the iterator stands one past the first hit, hence the full count there.
          ASSERT_EQ(position, *std::next(after, count - 1));
        } else {
          ASSERT_EQ(position, from);
        }
        auto below = expected.lower_bound(from);
        position = from;
        const bool foundBelow = a.GetPreviousBitsSet(position, count);
        const auto before = std::distance(expected.begin(), below);
        ASSERT_EQ(foundBelow, before >= count) << from << " " << count;
        if (foundBelow) {
          ASSERT_EQ(position, *std::prev(below, count));
        }
      }
    }
  }
}

TEST(RecordsBitmap, CombiningWithASmallerSetTreatsTheRestAsClear) {
  TRecordsBitmap big;
  TRecordsBitmap small;
  big.SetNumOfBits(100);
  big.SetBits();
  small.SetNumOfBits(10);
  small.SetBit(3);
  // Records 11 to 100 have no counterpart in the smaller set and must be cleared too, not left as
  // they were.
  big.AndBits(small);
  EXPECT_EQ(big.GetTotalBitsSet(), 1);
  EXPECT_TRUE(big.IsBitSet(3));
  big.OrBits(small);
  EXPECT_EQ(big.GetTotalBitsSet(), 1);
}

// Large sets with long empty stretches (a filter's few records in a large
// table): counts, forward searches across whole empty blocks, and combining
// with a set of another length all agree with the model.
TEST(RecordsBitmap, SparseLargeSetsAgreeWithTheModel) {
  std::mt19937 random(77);
  struct TCase {
    std::int32_t Size;
    std::int32_t OtherSize;
    int Records;
  };
  // The cases cover equal, shorter and longer partners, sizes just past a power of two, and one
  // where only the final record is set.
  for (const TCase& Case : {TCase{5000, 5000, 1}, TCase{5000, 3000, 3}, TCase{4099, 6000, 12},
                            TCase{257, 256, 2}, TCase{8192, 8192, 0}}) {
    TRecordsBitmap a;
    TRecordsBitmap b;
    a.SetNumOfBits(Case.Size);
    b.SetNumOfBits(Case.OtherSize);
    Model modelA;
    Model modelB;
    for (int k = 0; k < Case.Records; ++k) {
      // Draws may repeat, so a set can hold fewer records than Case.Records; totals are therefore
      // taken from the model.
      const auto n = 1 + static_cast<std::int32_t>(random() % Case.Size);
      a.SetBit(n);
      modelA.insert(n);
      const auto m = 1 + static_cast<std::int32_t>(random() % Case.OtherSize);
      b.SetBit(m);
      modelB.insert(m);
    }
    // The last record of the set, at the very end of its last block.
    a.SetBit(Case.Size);
    modelA.insert(Case.Size);
    ExpectSame(a, modelA);
    Model walked;
    // The search itself advances the position, so the loop needs no step expression and ends when
    // no record follows.
    for (std::int32_t at = 0; a.GetNextBitsSet(at, 1);) walked.insert(at);
    EXPECT_EQ(walked, modelA);
    std::int32_t second = 0;
    ASSERT_EQ(a.GetNextBitsSet(second, 2), modelA.size() >= 2);
    if (modelA.size() >= 2) {
      EXPECT_EQ(second, *std::next(modelA.begin()));
    }

    Model inside;
    // Combining keeps the size of the target, so records of the partner above Case.Size must not
    // show up in the result.
    for (const std::int32_t n : modelB)
      if (n <= Case.Size) inside.insert(n);
    TRecordsBitmap both;
    both.Assign(a);
    both.OrBits(b);
    Model united = modelA;
    united.insert(inside.begin(), inside.end());
    ExpectSame(both, united);
    // The union cut down to b leaves just the records of b that fit. Combining that with b by
    // exclusive or must then empty the set, with b's records beyond the end ignored.
    both.AndBits(b);
    ExpectSame(both, inside);
    both.XorBits(b);
    ExpectSame(both, Model{});
  }
}

// Long chains of operations on sets whose records gather in a few places of
// a large set (a point or a range in a big table), each set carried from one
// operation to the next, so that what a set knows of where its records lie
// is always that of its last operation: every step agrees with the model,
// searches from every record included.
TEST(RecordsBitmap, ChainedOperationsOnClusteredSetsAgreeWithTheModel) {
  std::mt19937 random(2026);
  constexpr std::int32_t Size = 3000;
  std::array<TRecordsBitmap, 3> sets;
  std::array<Model, 3> models;
  for (auto& set : sets) set.SetNumOfBits(Size);
  const auto setRun = [&](int which) {
    const auto from = 1 + static_cast<std::int32_t>(random() % Size);
    const auto length = static_cast<std::int32_t>(random() % 70);
    // A run spans at most 69 numbers with gaps of one to three, so its records stay within a few
    // neighbouring words. It may be empty, and it is cut off at the end of the set.
    for (std::int32_t n = from; n < from + length && n <= Size; n += 1 + random() % 3) {
      sets[which].SetBit(n);
      models[which].insert(n);
    }
  };
  for (int step = 0; step < 400; ++step) {
    // Both indexes may name the same set, so operations with the set as its own operand are
    // covered; XorBits must then leave it empty.
    const int a = static_cast<int>(random() % 3);
    const int b = static_cast<int>(random() % 3);
    Model& to = models[a];
    const Model from = models[b];
    Model result;
    switch (random() % 9) {
      case 0:
        sets[a].AndBits(sets[b]);
        std::set_intersection(to.begin(), to.end(), from.begin(), from.end(),
                              std::inserter(result, result.end()));
        break;
      case 1:
        sets[a].OrBits(sets[b]);
        std::set_union(to.begin(), to.end(), from.begin(), from.end(),
                       std::inserter(result, result.end()));
        break;
      case 2:
        sets[a].XorBits(sets[b]);
        std::set_symmetric_difference(to.begin(), to.end(), from.begin(), from.end(),
                                      std::inserter(result, result.end()));
        break;
      case 3:
        sets[a].Assign(sets[b]);
        result = from;
        break;
      case 4:
        sets[a].ClearBits();
        break;
      case 5:
        if (random() % 4 == 0) {
          sets[a].NotBits();
          for (std::int32_t n = 1; n <= Size; ++n)
            if (to.count(n) == 0) result.insert(n);
        } else {
          sets[a].SetBits();
          for (std::int32_t n = 1; n <= Size; ++n) result.insert(n);
        }
        break;
      case 6: {
        // Shrunk and grown again: what lay above the cut is gone.
        const auto cut = static_cast<std::int32_t>(random() % Size);
        sets[a].SetNumOfBits(cut);
        sets[a].SetNumOfBits(Size);
        result = to;
        result.erase(result.upper_bound(cut), result.end());
        break;
      }
      default:
        result = to;
        break;
    }
    // The model takes the result before the run is added, because setRun inserts into the same
    // model that to refers to; assigning afterwards would lose the run.
    to = result;
    setRun(a);
    if (!to.empty() && random() % 2 == 0) {
      // Picking from the model makes sure that a record really present is cleared, since a random
      // number would mostly miss these sparse sets.
      const std::int32_t gone = *std::next(to.begin(), random() % to.size());
      sets[a].ClearBit(gone);
      to.erase(gone);
    }
    ExpectSame(sets[a], to);
    Model walked;
    for (std::int32_t at = 0; sets[a].GetNextBitsSet(at, 1);) walked.insert(at);
    ASSERT_EQ(walked, to) << step;
    Model walkedBack;
    // The walk starts one past the end because the start is excluded; starting at Size would miss
    // the last record.
    for (std::int32_t at = Size + 1; sets[a].GetPreviousBitsSet(at, 1);) walkedBack.insert(at);
    ASSERT_EQ(walkedBack, to) << step;
    // Starting points at both ends and in the middle often are not records of the set, which the
    // two walks above do not cover beyond their first step.
    for (const std::int32_t n : {1, Size / 2, Size}) {
      std::int32_t at = n;
      const auto after = to.upper_bound(n);
      ASSERT_EQ(sets[a].GetNextBitsSet(at, 2), std::distance(after, to.end()) >= 2) << step;
      at = n;
      const auto below = to.lower_bound(n);
      const bool found = sets[a].GetPreviousBitsSet(at, 2);
      ASSERT_EQ(found, std::distance(to.begin(), below) >= 2) << step;
      if (found) {
        ASSERT_EQ(at, *std::prev(below, 2));
      }
    }
  }
}

}  // namespace
}  // namespace vorlex
