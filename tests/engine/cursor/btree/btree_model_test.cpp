// The B-tree against a model: thousands of random inserts and deletes, each
// followed by a walk over the whole tree, with finds, record numbers, scans
// and first/last checked against an ordered set of the same keys.
#include <algorithm>
#include <iterator>
#include <random>
#include <set>

#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

struct TModelCase {
  bool Unique;
  std::uint8_t Compression;
  int PageSize;
  int CodeSize;
  bool FullWidth;  // values fill the whole field (keys that barely compress)
  int Steps;
  int MinDepth;  // the tree must reach at least this depth on the way
};

std::string PrintCase(const ::testing::TestParamInfo<TModelCase>& Info) {
  const TModelCase& C = Info.param;
  return std::string(C.Unique ? "Unique" : "Duplicates") + "_Compression" +
         std::to_string(C.Compression) + "_Page" + std::to_string(C.PageSize) + "_Code" +
         std::to_string(C.CodeSize) + (C.FullWidth ? "_Full" : "");
}

class BTreeModelTest : public BTreeTest, public ::testing::WithParamInterface<TModelCase> {};

TEST_P(BTreeModelTest, MatchesAnOrderedSetThroughInsertsAndDeletes) {
  const TModelCase C = GetParam();
  MakeTable({.Unique = C.Unique,
             .Compression = C.Compression,
             .PageSize = C.PageSize,
             .CodeSize = C.CodeSize});
  std::mt19937 Random(static_cast<unsigned>(C.PageSize * 7 + C.CodeSize * 3 + C.Compression));
  // Few letters and short texts give duplicates and shared prefixes.
  const auto RandomText = [&] {
    const unsigned Letters = C.Unique ? 26 : 4;
    const int Length =
        C.FullWidth ? C.CodeSize : 1 + static_cast<int>(Random() % std::min(C.CodeSize, 4));
    std::string Text;
    for (int i = 0; i < Length; ++i) Text.push_back(static_cast<char>('a' + Random() % Letters));
    if (C.FullWidth)
      for (int i = 0; i < Length; i += 7)
        Text[static_cast<std::size_t>(i)] = static_cast<char>('a' + Random() % 26);
    return Text;
  };
  std::set<std::string> Model;
  std::int32_t NextRecord = 1;
  int Deepest = 0;
  const auto Sorted = [&] { return std::vector<std::string>(Model.begin(), Model.end()); };

  for (int Step = 0; Step < C.Steps; ++Step) {
    const bool Growing = Step < C.Steps * 6 / 10;
    const bool Insert = Model.empty() || (Random() % 100) < (Growing ? 70u : 35u);
    if (Insert) {
      const std::string Key = CodeKey(RandomText(), NextRecord);
      // Every other insert goes as an append posts it, along the pages
      // its check held.
      const bool Held = Step % 2 == 0;
      const auto AddKey = [&] { Held ? AddAfterHeldCheck(Key, NextRecord) : Add(Key, NextRecord); };
      if (C.Unique && Model.count(Key) != 0) {
        ASSERT_EQ(ErrorCodeOf(AddKey), VORLEX_KEYVIOL);
      } else {
        ASSERT_FALSE(Cursor->CheckForKeyViolation(Key.data()));
        AddKey();
        Model.insert(Key);
      }
      ++NextRecord;
    } else {
      auto It = Model.begin();
      std::advance(It, static_cast<long>(Random() % Model.size()));
      Remove(*It);
      ASSERT_FALSE(Cursor->SearchIndexKeys(It->data()));
      Model.erase(It);
    }
    const int Depth = CheckTree(Sorted());
    Deepest = std::max(Deepest, Depth);
    if (HasFailure()) FAIL() << "after step " << Step << (Insert ? " (insert)" : " (delete)");

    if (Step % 7 != 0 || Model.empty()) continue;
    const std::vector<std::string> Keys = Sorted();
    const auto Count = static_cast<std::int32_t>(Keys.size());
    // Exact finds give the key and its rank.
    const std::int32_t Rank = 1 + static_cast<std::int32_t>(Random() % Keys.size());
    const std::string& Present = Keys[static_cast<std::size_t>(Rank - 1)];
    ASSERT_TRUE(Cursor->FindIndexKey(Present.data(), false, false));
    ASSERT_EQ(CurrentKey(), Present);
    ASSERT_EQ(Cursor->GetLogicalPosition(), Rank);
    ASSERT_FALSE(Cursor->GetAtBOF() || Cursor->GetAtEOF());
    // Nearest finds land on the first key not below, or on the last after it.
    const std::string Probe =
        CodeKey(RandomText(), static_cast<std::int32_t>(Random() % NextRecord));
    const bool Found = Cursor->FindIndexKey(Probe.data(), true, false);
    const auto Bound = std::lower_bound(Keys.begin(), Keys.end(), Probe);
    ASSERT_EQ(Found, Bound != Keys.end() && *Bound == Probe);
    if (Bound == Keys.end()) {
      ASSERT_EQ(CurrentKey(), Keys.back());
      ASSERT_TRUE(Cursor->GetAtEOF());
      ASSERT_EQ(Cursor->GetLogicalPosition(), Count);
    } else {
      ASSERT_EQ(CurrentKey(), *Bound);
      ASSERT_FALSE(Cursor->GetAtEOF());
      ASSERT_EQ(Cursor->GetLogicalPosition(), static_cast<std::int32_t>(Bound - Keys.begin()) + 1);
    }
    // A find that misses without nearest leaves the position alone.
    if (!Found) {
      Cursor->FindIndexKey(Present.data(), false, false);
      ASSERT_FALSE(Cursor->FindIndexKey(Probe.data(), false, false));
      ASSERT_EQ(CurrentKey(), Present);
    }
    // Record numbers.
    Cursor->GotoRecordNumber(Rank);
    ASSERT_EQ(CurrentKey(), Present);
    ASSERT_EQ(Cursor->GetLogicalPosition(), Rank);
    Cursor->GotoFirstIndexPosition();
    ASSERT_EQ(CurrentKey(), Keys.front());
    ASSERT_EQ(Cursor->GetLogicalPosition(), 1);
    Cursor->GotoLastIndexPosition();
    ASSERT_EQ(CurrentKey(), Keys.back());
    ASSERT_EQ(Cursor->GetLogicalPosition(), Count);
    // Skips keep the rank.
    Cursor->GotoRecordNumber(Rank);
    const std::int32_t Jump = static_cast<std::int32_t>(Random() % 9) - 4;
    Cursor->SkipIndexKeys(Jump);
    const std::int32_t Target = std::clamp(Rank + Jump, 1, Count);
    ASSERT_EQ(CurrentKey(), Keys[static_cast<std::size_t>(Target - 1)]);
    ASSERT_EQ(Cursor->GetLogicalPosition(), Target);
    if (Step % 91 == 0) {
      ASSERT_EQ(ScanForward(), Keys);
      std::vector<std::string> Backward = ScanBackward();
      std::reverse(Backward.begin(), Backward.end());
      ASSERT_EQ(Backward, Keys);
    }
  }
  // Down to nothing: the root goes and every page is free again.
  while (!Model.empty()) {
    Remove(*Model.begin());
    Model.erase(Model.begin());
  }
  CheckTree({});
  EXPECT_EQ(Cursor->GetRootPageNumber(), 0);
  EXPECT_GE(Deepest, C.MinDepth);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BTreeModelTest,
                         ::testing::Values(
                             // Small keys: many per page, deep trees through branch splits.
                             TModelCase{false, CompressNone, 1024, 8, false, 3000, 2},
                             TModelCase{true, CompressNone, 1024, 8, false, 1500, 2},
                             TModelCase{false, CompressDuplicates, 1024, 8, false, 3000, 2},
                             TModelCase{false, CompressTrailing, 1024, 40, false, 2000, 2},
                             TModelCase{false, CompressFull, 1024, 40, false, 2000, 2},
                             TModelCase{true, CompressFull, 1024, 40, true, 1500, 2},
                             TModelCase{true, CompressNone, 4096, 40, false, 2000, 2},
                             TModelCase{false, CompressNone, 4096, 8, false, 3000, 2},
                             // Keys at the size limit: two to a page.
                             TModelCase{false, CompressNone, 1024, 335, true, 1500, 5},
                             TModelCase{true, CompressNone, 1024, 335, true, 800, 5},
                             TModelCase{false, CompressFull, 1024, 335, true, 1500, 5},
                             TModelCase{false, CompressDuplicates, 4096, 1359, true, 800, 5},
                             TModelCase{false, CompressTrailing, 1024, 335, false, 1500, 5}),
                         PrintCase);

// Keys added in ascending order take the shortcut past the last key of each
// page: the tree still grows through splits to the same order, the last key
// added again is a violation of a unique index (equal, not above), and a
// key above all is absent.
struct TAscendingCase {
  bool Unique;
  std::uint8_t Compression;
  int CodeSize;
};

class BTreeAscendingTest : public BTreeTest,
                           public ::testing::WithParamInterface<TAscendingCase> {};

TEST_P(BTreeAscendingTest, AscendingKeysGrowTheSameTree) {
  const TAscendingCase C = GetParam();
  MakeTable(
      {.Unique = C.Unique, .Compression = C.Compression, .PageSize = 1024, .CodeSize = C.CodeSize});
  const auto Text = [](int N) {
    const std::string Digits = std::to_string(N);
    return std::string(6 - Digits.size(), '0') + Digits;
  };
  std::vector<std::string> Keys;
  for (int N = 1; N <= 1500; ++N) {
    const std::string Key = CodeKey(Text(N), N);
    ASSERT_FALSE(Cursor->CheckForKeyViolation(Key.data()));
    // Most keys go as an append posts them, along the pages the check held.
    if (N % 3 == 0) {
      Add(Key, N);
    } else {
      AddAfterHeldCheck(Key, N);
    }
    Keys.push_back(Key);
    if (C.Unique && N % 100 == 0) {
      ASSERT_EQ(ErrorCodeOf([&] { Add(Key, N + 100000); }), VORLEX_KEYVIOL);
      ASSERT_EQ(ErrorCodeOf([&] { AddAfterHeldCheck(Key, N + 100000); }), VORLEX_KEYVIOL);
      ASSERT_TRUE(Cursor->CheckForKeyViolation(Key.data()));
    }
  }
  EXPECT_GE(CheckTree(Keys), 2);
  EXPECT_FALSE(Cursor->SearchIndexKeys(CodeKey(Text(999999), 999999).data()));
  EXPECT_TRUE(Cursor->SearchIndexKeys(Keys.back().data()));
  EXPECT_TRUE(Cursor->SearchIndexKeys(Keys.front().data()));
  EXPECT_EQ(ScanForward(), Keys);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BTreeAscendingTest,
                         ::testing::Values(TAscendingCase{true, CompressNone, 8},
                                           TAscendingCase{false, CompressNone, 8},
                                           TAscendingCase{true, CompressTrailing, 40},
                                           TAscendingCase{false, CompressFull, 40}));

}  // namespace
}  // namespace vorlex::testing
