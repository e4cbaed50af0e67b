// Moves that read the position's private copy of its leaf instead of the
// cached leaf: a step of one key, the move to a range's first key from the
// leaf the last reset stood on, and the read-ahead hint. Each must follow
// the leaf as it stands after another cursor of the table changed it.
#include <climits>
#include <string>

#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

class CopyStepsTest : public BTreeTest {
 public:
  // Keys Code(0), Code(10), ... Code(990) for records 1 ... 100: several
  // leaves of a 1 KiB page.
  void MakeKeys() {
    MakeTable({});
    for (int i = 0; i < 100; ++i) Add(CodeKey(Code(i * 10), i + 1), i + 1);
  }

  // Another cursor of the same table (another user in this process).
  void OtherAdds(int Value, std::int32_t Record) {
    TDataCursor Other(Table);
    Other.SetIndexPos(1);
    Other.AddIndexKey(CodeKey(Code(Value), Record).data(), Record);
    Table->IncRecordCount();
  }
  void OtherRemoves(int Value, std::int32_t Record) {
    TDataCursor Other(Table);
    Other.SetIndexPos(1);
    Other.RemoveIndexKey(CodeKey(Code(Value), Record).data());
    Table->DecRecordCount();
  }

  // The keys whose Code lies from From to To, positions spanning the index
  // (as a join sets its range for each outer row).
  void SetRange(int From, int To) {
    TKeyRange& Range = Cursor->Tree().Range();
    Range.Active = true;
    const std::string Start = CodeKey(Code(From), 0);
    std::string End = CodeKey(Code(To), 0);
    std::fill(End.end() - 4, End.end(), '\xFF');
    std::copy(Start.begin(), Start.end(), Range.StartKey.begin());
    std::copy(End.begin(), End.end(), Range.EndKey.begin());
    Range.Start = 1;
    Range.End = INT_MAX;
  }
};

// What another cursor of the table does to the leaf between two moves.
enum class TChange {
  None,
  Add55,
  Add45,
  Remove60,
  Remove40,
  AddFirst70,
  Add65,
  Remove70,
  Remove50
};

void MakeChange(CopyStepsTest& Test, TChange Change);

struct TStepCase {
  const char* Name;
  TChange Change;
  std::int32_t Step;
  int Value;  // the Code value stepped onto
  std::int32_t Record;
  std::int32_t Position;
};

class CopyStepTest : public CopyStepsTest, public ::testing::WithParamInterface<TStepCase> {};

// From record 6's key (Code 50, the sixth key), one step either way after
// another cursor changed the leaf around it.
TEST_P(CopyStepTest, FollowsTheLeafAsAnotherCursorLeftIt) {
  const TStepCase& Case = GetParam();
  MakeKeys();
  ASSERT_TRUE(Cursor->FindIndexKey(CodeKey(Code(50), 6).data(), false, false));
  MakeChange(*this, Case.Change);
  Cursor->SkipIndexKeys(Case.Step);
  EXPECT_EQ(CurrentKey(), CodeKey(Code(Case.Value), Case.Record));
  EXPECT_EQ(Cursor->GetLogicalPosition(), Case.Position);
  EXPECT_FALSE(Cursor->GetAtBOF() || Cursor->GetAtEOF());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CopyStepTest,
    ::testing::Values(TStepCase{"UnchangedForward", TChange::None, 1, 60, 7, 7},
                      TStepCase{"UnchangedBack", TChange::None, -1, 40, 5, 5},
                      TStepCase{"KeyAddedAfter", TChange::Add55, 1, 55, 101, 7},
                      TStepCase{"KeyAddedBefore", TChange::Add45, -1, 45, 101, 6},
                      TStepCase{"NextKeyRemoved", TChange::Remove60, 1, 70, 8, 7},
                      TStepCase{"PreviousKeyRemoved", TChange::Remove40, -1, 30, 4, 4}),
    [](const ::testing::TestParamInfo<TStepCase>& Info) { return std::string(Info.param.Name); });

// Inside a range the step keeps to it: a key another cursor added inside
// the range is met, a step past the range's last key stays on it after it.
TEST_F(CopyStepsTest, AStepInsideARangeMeetsAddedKeysAndStopsAtItsEnd) {
  MakeKeys();
  SetRange(40, 55);
  Cursor->GotoFirstIndexPosition();
  ASSERT_EQ(CurrentKey(), CodeKey(Code(40), 5));
  Cursor->SkipIndexKeys(1);
  ASSERT_EQ(CurrentKey(), CodeKey(Code(50), 6));
  OtherAdds(52, 101);
  Cursor->SkipIndexKeys(1);
  EXPECT_EQ(CurrentKey(), CodeKey(Code(52), 101));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 7);
  Cursor->SkipIndexKeys(1);
  EXPECT_EQ(CurrentKey(), CodeKey(Code(52), 101));
  EXPECT_TRUE(Cursor->GetAtEOF());
}

// The cache may let the leaf the reset left go while nothing changes the
// table: the leaf read again is of another revision, holding the same keys,
// and is checked against the position's copy before the next range starts
// on it, at the key and logical position a descent finds.
TEST_F(CopyStepsTest, ANextRangeStartsOnTheLeafReadAgain) {
  MakeKeys();
  SetRange(50, 50);
  Cursor->GotoFirstIndexPosition();
  ASSERT_EQ(CurrentKey(), CodeKey(Code(50), 6));
  Cursor->ResetIndexPosition();
  Table->GetIndexFile()->FlushBuffers(false);
  Table->GetIndexFile()->FreeBuffers();
  SetRange(70, 70);
  Cursor->GotoFirstIndexPosition();
  EXPECT_EQ(CurrentKey(), CodeKey(Code(70), 8));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 8);
  Cursor->ResetIndexPosition();
  SetRange(75, 75);
  Cursor->GotoFirstIndexPosition();
  EXPECT_TRUE(Cursor->GetAtBOF() && Cursor->GetAtEOF());
}

struct TRangeCase {
  const char* Name;
  TChange Change;
  int Value;  // the Code value of the range's first key; -1: no key
  std::int32_t Record;
  std::int32_t Position;
};

class NextRangeTest : public CopyStepsTest, public ::testing::WithParamInterface<TRangeCase> {};

// A join narrows the range to each outer row's value and resets: the next
// range's first key is found from the leaf the reset left, and the leaf as
// it stands then decides, whatever another cursor did in between.
TEST_P(NextRangeTest, StartsWhereTheLeafNowHoldsItsFirstKey) {
  const TRangeCase& Case = GetParam();
  MakeKeys();
  SetRange(50, 50);
  Cursor->GotoFirstIndexPosition();
  ASSERT_EQ(CurrentKey(), CodeKey(Code(50), 6));
  Cursor->ResetIndexPosition();
  MakeChange(*this, Case.Change);
  SetRange(70, 70);
  Cursor->GotoFirstIndexPosition();
  if (Case.Value < 0) {
    EXPECT_TRUE(Cursor->GetAtBOF() && Cursor->GetAtEOF());
    return;
  }
  EXPECT_EQ(CurrentKey(), CodeKey(Code(Case.Value), Case.Record));
  EXPECT_EQ(Cursor->GetLogicalPosition(), Case.Position);
  EXPECT_FALSE(Cursor->GetAtBOF() || Cursor->GetAtEOF());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NextRangeTest,
    ::testing::Values(TRangeCase{"Unchanged", TChange::None, 70, 8, 8},
                      TRangeCase{"FirstKeyAdded", TChange::AddFirst70, 70, 2, 8},
                      TRangeCase{"KeyAddedBefore", TChange::Add65, 70, 8, 9},
                      TRangeCase{"ItsKeyRemoved", TChange::Remove70, -1, 0, 0},
                      TRangeCase{"TheResetsKeyRemoved", TChange::Remove50, 70, 8, 7}),
    [](const ::testing::TestParamInfo<TRangeCase>& Info) { return std::string(Info.param.Name); });

void MakeChange(CopyStepsTest& Test, TChange Change) {
  switch (Change) {
    case TChange::None:
      return;
    case TChange::Add55:
      return Test.OtherAdds(55, 101);
    case TChange::Add45:
      return Test.OtherAdds(45, 101);
    case TChange::Remove60:
      return Test.OtherRemoves(60, 7);
    case TChange::Remove40:
      return Test.OtherRemoves(40, 5);
    case TChange::AddFirst70:
      // Below record 8 in the key order of Code 70.
      return Test.OtherAdds(70, 2);
    case TChange::Add65:
      return Test.OtherAdds(65, 101);
    case TChange::Remove70:
      return Test.OtherRemoves(70, 8);
    case TChange::Remove50:
      return Test.OtherRemoves(50, 6);
  }
}

// Records 1 ... 100 lie in key order, so a read ahead from a key counts
// the following keys' records. The key past a range's edge belongs to no
// read of the range: on the edge the hint is the one record.
TEST_F(CopyStepsTest, ReadAheadEndsAtTheRangesEdge) {
  MakeKeys();
  const auto Ask = [&](int On, TReadDirection Direction) {
    EXPECT_TRUE(Cursor->FindIndexKey(CodeKey(Code(On), On / 10 + 1).data(), false, false));
    return Cursor->GetNumReadAheadRecords(8, Direction);
  };
  const std::int32_t PastEnd = Ask(120, TReadDirection::Forward);
  const std::int32_t PastStart = Ask(100, TReadDirection::Backward);
  const std::int32_t Inside = Ask(100, TReadDirection::Forward);
  // The keys next to both edges share their leaf.
  ASSERT_GT(PastEnd, 1);
  ASSERT_GT(PastStart, 1);
  SetRange(100, 120);
  EXPECT_EQ(Ask(120, TReadDirection::Forward), 1);
  EXPECT_EQ(Ask(100, TReadDirection::Backward), 1);
  EXPECT_EQ(Ask(100, TReadDirection::Forward), Inside);
}

}  // namespace
}  // namespace vorlex::testing
