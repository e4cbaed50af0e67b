// Ranges and filter bitmaps against a model: a tree of a few thousand keys
// (ascending and descending integers, locale strings) shaped by inserts and
// deletes, then random ranges and bitmaps with every positioning, the steps
// and the bulk bit setting checked against the visible keys in the model's
// own order.
#include <algorithm>
#include <cstdint>
#include <random>

#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

struct TRangeCase {
  const char* Name;
  TIndexSetup Setup;
};

// A key of the model: its order without the engine's comparison (the
// integer, negated for a descending field, or the upper-case text, reversed
// for a descending field), then the record number of its suffix.
struct TModelKey {
  std::int64_t Number = 0;
  std::string Text;
  bool Descending = false;
  std::uint32_t Record = 0;
  std::string Image;
  bool operator<(const TModelKey& Other) const {
    if (Number != Other.Number) return Number < Other.Number;
    if (Text != Other.Text) return Descending ? Other.Text < Text : Text < Other.Text;
    return Record < Other.Record;
  }
};

class BTreeRangeModelTest : public BTreeTest, public ::testing::WithParamInterface<TRangeCase> {
 protected:
  TModelKey Make(int Value, const std::string& Word, std::uint32_t Record) {
    TModelKey K;
    K.Record = Record;
    if (Setup_.OnNumber) {
      K.Number = Setup_.Descending ? -static_cast<std::int64_t>(Value) : Value;
      K.Image = NumberKey(Value, static_cast<std::int32_t>(Record));
    } else {
      K.Text = Word;
      K.Descending = Setup_.Descending;
      K.Image = CodeKey(Word, static_cast<std::int32_t>(Record));
    }
    return K;
  }
};

TEST_P(BTreeRangeModelTest, RangesAndFiltersMatchTheModel) {
  MakeTable(GetParam().Setup);
  std::mt19937 Random(11);
  const auto RandomWord = [&] {
    std::string W;
    const int Length = 1 + static_cast<int>(Random() % 4);
    for (int i = 0; i < Length; ++i) W.push_back(static_cast<char>('A' + Random() % 5));
    return W;
  };
  const auto RandomValue = [&] { return static_cast<int>(Random() % 1500) - 750; };
  std::vector<TModelKey> Model;
  std::uint32_t NextRecord = 1;
  // Grow, then thin out so that merges and rebalancing shape the tree too.
  for (int i = 0; i < 7000; ++i) {
    TModelKey K = Make(RandomValue(), RandomWord(), NextRecord++);
    Add(K.Image, static_cast<std::int32_t>(K.Record));
    Model.push_back(K);
  }
  std::shuffle(Model.begin(), Model.end(), Random);
  for (int i = 0; i < 2500; ++i) {
    Remove(Model.back().Image);
    Model.pop_back();
  }
  std::sort(Model.begin(), Model.end());
  std::vector<std::string> Images;
  for (const TModelKey& K : Model) Images.push_back(K.Image);
  ASSERT_GE(CheckTree(Images), 3);
  const auto Count = static_cast<std::int32_t>(Model.size());
  const auto MaxRecord = static_cast<std::int32_t>(NextRecord - 1);

  for (int Trial = 0; Trial < 300; ++Trial) {
    SCOPED_TRACE("trial " + std::to_string(Trial));
    // The range: bounds from the model's own keys (or an empty one), the
    // start with the lowest suffix and the end with the highest.
    const bool Ranged = Trial % 3 != 0;
    std::size_t Lo = Random() % Model.size();
    std::size_t Hi = Random() % Model.size();
    if (Trial % 17 != 5 && Lo > Hi) std::swap(Lo, Hi);
    TModelKey Start = Make(0, "", 0);
    TModelKey End = Make(0, "", 0xFFFFFFFFu);
    if (Setup_.OnNumber) {
      const auto Value = [&](std::int64_t N) {
        return static_cast<int>(Setup_.Descending ? -N : N);
      };
      Start = Make(Value(Model[Lo].Number), "", 0);
      End = Make(Value(Model[Hi].Number), "", 0xFFFFFFFFu);
    } else {
      Start = Make(0, Model[Lo].Text, 0);
      End = Make(0, Model[Hi].Text, 0xFFFFFFFFu);
    }
    if (Trial % 5 == 2) {
      // Bounds that need not be keys: narrow ones may hold no key at all.
      Start = Make(RandomValue(), RandomWord(), static_cast<std::uint32_t>(Random() % NextRecord));
      End = Setup_.OnNumber
                ? Make(static_cast<int>(Setup_.Descending ? -Start.Number : Start.Number) +
                           static_cast<int>(Random() % 3) * (Setup_.Descending ? -1 : 1),
                       "", static_cast<std::uint32_t>(Random() % NextRecord))
                : Make(0, RandomWord(), static_cast<std::uint32_t>(Random() % NextRecord));
    }
    const auto InRange = [&](const TModelKey& K) {
      return !Ranged || (!(K < Start) && !(End < K));
    };
    const auto First = std::find_if(Model.begin(), Model.end(), InRange) - Model.begin();
    std::int32_t InRangeCount = 0;
    for (const TModelKey& K : Model) InRangeCount += InRange(K) ? 1 : 0;
    Cursor->Tree().Range().Active = Ranged;
    std::copy(Start.Image.begin(), Start.Image.end(), Cursor->Tree().Range().StartKey.begin());
    std::copy(End.Image.begin(), End.Image.end(), Cursor->Tree().Range().EndKey.begin());
    Cursor->Tree().Range().Start = Ranged ? static_cast<std::int32_t>(First) + 1 : 1;
    Cursor->Tree().Range().End = Ranged ? Cursor->Tree().Range().Start + InRangeCount - 1 : Count;

    // The filter: a random share of the records, sometimes none at all.
    const bool Filtered = Trial % 4 != 0;
    const unsigned Share = Trial % 29 == 3 ? 0u : 1u + Random() % 100;
    Cursor->Tree().Filters().Bitmap.SetNumOfBits(MaxRecord);
    Cursor->Tree().Filters().Bitmap.ClearBits();
    std::int32_t BitsSet = 0;
    for (const TModelKey& K : Model)
      if (Random() % 100 < Share) {
        Cursor->Tree().Filters().Bitmap.SetBit(static_cast<std::int32_t>(K.Record));
        ++BitsSet;
      }
    Cursor->Tree().Filters().Active = Filtered;
    Cursor->Tree().Filters().RecordCount = BitsSet;

    // The visible keys with their ranks in the whole index.
    std::vector<std::int32_t> Visible;
    for (std::int32_t i = 0; i < Count; ++i) {
      const TModelKey& K = Model[static_cast<std::size_t>(i)];
      if (InRange(K) && (!Filtered || Cursor->Tree().Filters().Bitmap.IsBitSet(
                                          static_cast<std::int32_t>(K.Record))))
        Visible.push_back(i + 1);
    }
    const auto ImageAt = [&](std::int32_t Rank) {
      return Model[static_cast<std::size_t>(Rank - 1)].Image;
    };
    const auto ExpectOn = [&](std::int32_t Rank, bool Bof, bool Eof, const char* What) {
      EXPECT_EQ(CurrentKey(), ImageAt(Rank)) << What;
      EXPECT_EQ(Cursor->GetLogicalPosition(), Rank) << What;
      EXPECT_EQ(Cursor->GetAtBOF(), Bof) << What;
      EXPECT_EQ(Cursor->GetAtEOF(), Eof) << What;
    };
    const auto ExpectReset = [&](const char* What) {
      EXPECT_TRUE(Cursor->GetAtBOF() && Cursor->GetAtEOF()) << What;
      EXPECT_EQ(Cursor->GetKey(), nullptr) << What;
    };

    Cursor->GotoFirstIndexPosition();
    if (Visible.empty()) {
      ExpectReset("first");
      Cursor->GotoLastIndexPosition();
      ExpectReset("last");
      continue;
    }
    ExpectOn(Visible.front(), false, false, "first");
    Cursor->GotoLastIndexPosition();
    ExpectOn(Visible.back(), false, false, "last");

    // Nearest finds: below the range the first key, above it the last; else
    // the first visible key not below the probe, or the last one after it.
    const TModelKey Probe =
        Make(RandomValue(), RandomWord(), static_cast<std::uint32_t>(Random() % (MaxRecord + 1)));
    const bool Found = Cursor->FindIndexKey(Probe.Image.data(), true, false);
    if (Ranged && Probe < Start) {
      ExpectOn(Visible.front(), false, false, "nearest below the range");
    } else if (Ranged && End < Probe) {
      ExpectOn(Visible.back(), false, false, "nearest above the range");
    } else {
      const auto Next = std::find_if(Visible.begin(), Visible.end(), [&](std::int32_t Rank) {
        return !(Model[static_cast<std::size_t>(Rank - 1)] < Probe);
      });
      if (Next == Visible.end()) {
        ExpectOn(Visible.back(), false, true, "nearest past the end");
        EXPECT_FALSE(Found);
      } else {
        ExpectOn(*Next, false, false, "nearest");
        EXPECT_EQ(Found, ImageAt(*Next) == Probe.Image);
      }
    }
    // An exact find of a visible key.
    const std::int32_t Pick = Visible[Random() % Visible.size()];
    EXPECT_TRUE(Cursor->FindIndexKey(ImageAt(Pick).data(), false, false));
    ExpectOn(Pick, false, false, "exact");

    // Record numbers count from the range start; a hidden number moves on to
    // the next visible key.
    const std::int32_t Base = Cursor->Tree().Range().Start;
    const std::int32_t N =
        static_cast<std::int32_t>(Random() % static_cast<unsigned>(InRangeCount + 3)) - 1;
    Cursor->GotoRecordNumber(N);
    if (N < Visible.front() - Base + 1) {
      ExpectOn(Visible.front(), true, false, "record number before the first");
    } else if (N > Visible.back() - Base + 1) {
      ExpectOn(Visible.back(), false, true, "record number after the last");
    } else {
      const auto At = std::lower_bound(Visible.begin(), Visible.end(), N + Base - 1);
      ExpectOn(*At, false, false, "record number");
    }

    // Skips over the visible keys, clamped with a crack at either end.
    const auto From = static_cast<std::int32_t>(Random() % Visible.size());
    const std::int32_t Jump = static_cast<std::int32_t>(Random() % 13) - 6;
    EXPECT_TRUE(Cursor->FindIndexKey(ImageAt(Visible[static_cast<std::size_t>(From)]).data(), false,
                                     false));
    Cursor->SkipIndexKeys(Jump);
    if (Jump != 0) {
      const std::int32_t To = From + Jump;
      const auto Last = static_cast<std::int32_t>(Visible.size()) - 1;
      ExpectOn(Visible[static_cast<std::size_t>(std::clamp(To, 0, Last))], To<0, To> Last, "skip");
    }
    if (Trial % 10 == 1) {
      std::vector<std::string> Expected;
      for (std::int32_t Rank : Visible) Expected.push_back(ImageAt(Rank));
      EXPECT_EQ(ScanForward(), Expected);
      std::vector<std::string> Backward = ScanBackward();
      std::reverse(Backward.begin(), Backward.end());
      EXPECT_EQ(Backward, Expected);
    }

    // Bulk bits: from a key onward, every record up to the end key.
    if (Ranged) {
      Cursor->Tree().Range().Active = false;
      Cursor->Tree().Filters().Active = false;
      const std::int32_t StartRank = 1 + static_cast<std::int32_t>(Random() % Model.size());
      ASSERT_TRUE(Cursor->FindIndexKey(ImageAt(StartRank).data(), false, false));
      TTreeWalk Walk;
      Walk.Page = Cursor->Tree().GetPage(Cursor->Tree().GetPositionPage()->Number);
      ASSERT_NE(Walk.Page, nullptr);
      Walk.Slot = Cursor->Tree().GetPositionSlot();
      TRecordsBitmap Bits;
      Bits.SetNumOfBits(MaxRecord);
      const TStepResult Result = Cursor->Tree().FilterSetIndexedBits(Walk, &Bits, End.Image.data());
      Cursor->Tree().PutPage(Walk.Page);
      EXPECT_EQ(Result, TStepResult::End);
      TRecordsBitmap Expected;
      Expected.SetNumOfBits(MaxRecord);
      for (std::int32_t Rank = StartRank; Rank <= Count; ++Rank) {
        const TModelKey& K = Model[static_cast<std::size_t>(Rank - 1)];
        if (End < K) break;
        Expected.SetBit(static_cast<std::int32_t>(K.Record));
      }
      EXPECT_EQ(Bits.GetTotalBitsSet(), Expected.GetTotalBitsSet()) << "bulk bits";
      for (std::int32_t r = 1; r <= MaxRecord; ++r)
        if (Bits.IsBitSet(r) != Expected.IsBitSet(r)) {
          ADD_FAILURE() << "bulk bit of record " << r;
          break;
        }
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BTreeRangeModelTest,
    ::testing::Values(
        TRangeCase{"AscendingNumbers", {.OnNumber = true}},
        TRangeCase{"DescendingNumbers", {.OnNumber = true, .Descending = true}},
        TRangeCase{"LocaleText", {.CodeSize = 20, .CaseInsensitive = true, .LocaleID = 0x0409}},
        TRangeCase{
            "DescendingLocaleText",
            {.CodeSize = 20, .Descending = true, .CaseInsensitive = true, .LocaleID = 0x0409}},
        TRangeCase{"DescendingText", {.CodeSize = 12, .Descending = true}},
        TRangeCase{"CompressedText", {.Compression = CompressFull, .CodeSize = 30}}),
    [](const ::testing::TestParamInfo<TRangeCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace vorlex::testing
