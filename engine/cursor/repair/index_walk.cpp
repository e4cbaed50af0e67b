#include "engine/cursor/repair/index_walk.h"

#include <unordered_set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// One page of a level as the walk met it.
struct TLevelPage {
  std::int32_t Number = 0;
  std::int32_t Left = 0;
  std::int32_t Right = 0;
};

// The walk over the cursor's current index.
class TIndexWalk {
 public:
  TIndexWalk(TDataCursor& ACursor, std::int32_t ALiveCount)
      : Tree(ACursor.Tree()),
        LiveCount(ALiveCount),
        PagesUsed(ACursor.GetPhysicalPagesUsed()),
        RecordsUsed(ACursor.GetPhysicalRecordsUsed()) {}

  bool Run() {
    const std::int32_t Root = Tree.GetRootPageNumber();
    if (Root == 0) return LiveCount == 0;
    if (LiveCount == 0) return false;
    // Counts and first keys of every subtree.
    if (!Tree.VerifyNextIndexPage(Root, nullptr, LiveCount)) return false;
    std::vector<std::int32_t> Level{Root};
    bool AtRoot = true;
    while (!Level.empty()) {
      std::vector<std::int32_t> Below;
      std::vector<TLevelPage> Pages;
      bool Leaves = false;
      LevelKindKnown = false;
      for (const std::int32_t Number : Level) {
        if (!Visit(Number, AtRoot, Below, Pages, Leaves)) return false;
      }
      if (!Linked(Pages)) return false;
      if (Leaves) return Below.empty() && LeafKeys == LiveCount;
      Level = std::move(Below);
      AtRoot = false;
    }
    return false;
  }

 private:
  // Takes one page: its type fits its place, its keys follow each other,
  // its children (branch) or records (leaf) are in range.
  bool Visit(std::int32_t Number, bool AtRoot, std::vector<std::int32_t>& Below,
             std::vector<TLevelPage>& Pages, bool& Leaves) {
    if (Number < 1 || Number > PagesUsed || !Seen.insert(Number).second) return false;
    TPage* Page = Tree.GetPage(Number);
    if (Page == nullptr) return false;
    const bool Sound = Check(*Page, AtRoot, Below, Leaves);
    Pages.push_back({Number, Page->GetLeftNumber(), Page->GetRightNumber()});
    Tree.PutPage(Page);
    return Sound;
  }

  bool Check(TPage& Page, bool AtRoot, std::vector<std::int32_t>& Below, bool& Leaves) {
    const std::uint8_t Type = Page.GetPageType();
    const bool Leaf = Type == PageLeaf || Type == PageRootLeaf;
    if (AtRoot ? Type != PageRootBranch && Type != PageRootLeaf
               : Type != PageBranch && Type != PageLeaf)
      return false;
    // Every page of a level is of one kind.
    if (!LevelKindKnown) {
      Leaves = Leaf;
      LevelKindKnown = true;
    } else if (Leaves != Leaf) {
      return false;
    }
    const std::int32_t Keys = Page.GetNumberOfKeys();
    if (Keys < 1) return false;
    const std::uint16_t Length = Tree.GetKeyLength();
    for (std::int32_t Slot = 1; Slot <= Keys; ++Slot) {
      const char* Key = Page.GetKey(Slot);
      const std::int32_t Target = Page.GetRecordNumber(Slot);
      if (Leaf) {
        if (Target < 1 || Target > RecordsUsed) return false;
        // Leaf keys rise strictly across the whole leaf level.
        if (!LastKey.empty() && Tree.CompareKeys(LastKey.data(), Key, Length) >= 0) return false;
        LastKey.assign(Key, Key + Length);
        ++LeafKeys;
      } else {
        Below.push_back(Target);
      }
    }
    return true;
  }

  // The pages of one level link to their neighbours both ways, and the
  // level's ends link nowhere.
  static bool Linked(const std::vector<TLevelPage>& Pages) {
    for (std::size_t i = 0; i < Pages.size(); ++i) {
      const std::int32_t Left = i == 0 ? 0 : Pages[i - 1].Number;
      const std::int32_t Right = i + 1 == Pages.size() ? 0 : Pages[i + 1].Number;
      if (Pages[i].Left != Left || Pages[i].Right != Right) return false;
    }
    return true;
  }

  TIndexTree& Tree;
  std::int32_t LiveCount;
  std::int32_t PagesUsed;
  std::int32_t RecordsUsed;
  std::unordered_set<std::int32_t> Seen;
  std::vector<char> LastKey;
  std::int32_t LeafKeys = 0;
  bool LevelKindKnown = false;
};

}  // namespace

bool WalkIndex(TDataCursor& Cursor, std::uint8_t Slot, std::int32_t LiveCount) {
  try {
    Cursor.InternalSetIndexPos(Slot);
    return TIndexWalk(Cursor, LiveCount).Run();
  } catch (...) {
    // A page that cannot even be read is a broken index.
    return false;
  }
}

}  // namespace vorlex
