// The B-tree steps' checked invariants fire on a deliberately broken state:
// a step from no page, from a branch page, from a slot off its page, and
// from a page the step does not hold; the range check and the bulk walk of a
// filter's bits stand on the same state, and so does a step to a
// neighbouring page, which the range and record scans take directly.
#include "tests/engine/cursor/btree/btree_fixture.h"
#include "tests/support/invariant_death.h"

namespace vorlex::testing {
namespace {

class BTreeInvariantsTest : public BTreeTest {
 protected:
  // A tree of several levels: its root is a branch.
  void SetUp() override {
    BTreeTest::SetUp();
    if (IsSkipped()) return;
    MakeTable({});
    for (int i = 0; i < 400; ++i) Add(CodeKey(Code(i), i + 1), i + 1);
  }

  // Page Number held, as a step's caller holds it.
  TPage* Held(std::int32_t Number) {
    TPage* Page = Cursor->Tree().GetPage(Number);
    EXPECT_NE(Page, nullptr);
    return Page;
  }
  // The leftmost leaf's number.
  std::int32_t FirstLeaf() {
    std::int32_t Number = Cursor->GetRootPageNumber();
    for (;;) {
      TPage* Page = Held(Number);
      const bool Leaf = IsLeafPage(Page->GetPageType());
      const std::int32_t Child = Leaf ? 0 : Page->GetRecordNumber(1);
      Cursor->Tree().PutPage(Page);
      if (Leaf) return Number;
      Number = Child;
    }
  }

  // A walk standing on the first slot of Page.
  static TTreeWalk WalkOn(TPage* Page) { return TTreeWalk{.Page = Page, .Slot = 1, .Position = 1}; }
  // A walk standing on the first slot of the root, a branch.
  TTreeWalk RootWalk() { return WalkOn(Held(Cursor->GetRootPageNumber())); }
  // One step forward from Slot of Page.
  bool Step(TPage* Page, std::int32_t Slot) {
    TTreeWalk Walk{.Page = Page, .Slot = Slot, .Position = 1};
    return Stepped(Cursor->Tree().ScanForward(Walk));
  }
};

TEST_F(BTreeInvariantsTest, AStepStandsOnAHeldLeafAndASlotOfIt) {
  TPage* Leaf = Held(FirstLeaf());
  ASSERT_TRUE(Step(Leaf, 1));
  Cursor->Tree().PutPage(Leaf);

  EXPECT_INVARIANT_FAILURE(Step(nullptr, 1), "a B-tree step starts from a held page");
  EXPECT_INVARIANT_FAILURE(Step(Held(Cursor->GetRootPageNumber()), 1),
                           "a B-tree step moves along the leaf level");
  EXPECT_INVARIANT_FAILURE(
      {
        TPage* Page = Held(FirstLeaf());
        Step(Page, Page->GetNumberOfKeys() + 2);
      },
      "a B-tree step's slot lies on its page");
  EXPECT_INVARIANT_FAILURE(
      {
        TPage* Page = Held(FirstLeaf());
        TPage* Released = Page;
        Cursor->Tree().PutPage(Page);
        Step(Released, 1);
      },
      "a B-tree step's page is held in the cache");
}

TEST_F(BTreeInvariantsTest, TheRangeCheckAndTheBulkWalkStandOnALeaf) {
  TRecordsBitmap Bits;
  Bits.SetNumOfBits(400);
  const std::string End = CodeKey(Code(399), 400);
  EXPECT_INVARIANT_FAILURE(
      {
        TTreeWalk Walk = RootWalk();
        Cursor->Tree().FilterSetIndexedBits(Walk, &Bits, End.data());
      },
      "a B-tree step moves along the leaf level");
  EXPECT_INVARIANT_FAILURE(
      {
        TTreeWalk Walk = RootWalk();
        Cursor->Tree().CheckWithinRangeBounds(Walk);
      },
      "a B-tree step moves along the leaf level");
}

TEST_F(BTreeInvariantsTest, AStepToANeighbourStartsFromAHeldPage) {
  TTreeWalk Walk = WalkOn(Held(FirstLeaf()));
  ASSERT_EQ(Cursor->Tree().GotoRightPage(Walk), TStepResult::Moved);
  Cursor->Tree().PutPage(Walk.Page);

  EXPECT_INVARIANT_FAILURE(
      {
        TTreeWalk None = WalkOn(nullptr);
        Cursor->Tree().GotoRightPage(None);
      },
      "a B-tree step to a neighbour starts from a held page");
  EXPECT_INVARIANT_FAILURE(
      {
        // The second leaf, given back before the step to its left.
        TTreeWalk Released = WalkOn(Held(FirstLeaf()));
        Cursor->Tree().GotoRightPage(Released);
        Cursor->Tree().PutPage(Released.Page);
        Cursor->Tree().GotoLeftPage(Released);
      },
      "a B-tree step to a neighbour starts from a held page");
}

}  // namespace
}  // namespace vorlex::testing
