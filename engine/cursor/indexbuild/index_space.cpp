// The space statistics of one index: what its branch and leaf pages hold and
// what they leave free, from one walk over every page of its tree.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/cursor/indexbuild/index_management.h"
#include "engine/storage/indexfile/page_format.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Adds up the used or free bytes of one index, page by page. Each statistics method passes
// WalkIndexPages a visitor that adds to its Stats and a restart that clears them. WalkIndexPages
// moves the tree to the index inside one read, and WalkSubtree descends from the root. When a page
// cannot be taken because the table changed, the false result climbs back up and a new pass begins
// from zero.
TIndexFreeSpaceStats TIndexManagement::GetIndexFreeSpaceStats(std::uint8_t Position) {
  TIndexFreeSpaceStats Stats;
  const std::int32_t Buffer = Records.GetIndexPageBufferSize();
  WalkIndexPages(
      Position,
      [&](TPage& Page) {
        const std::int32_t Keys = Page.GetNumberOfKeys();
        const std::int32_t KeyLength = Tree.GetKeyLength();
        if (IsBranchPage(Page.GetPageType())) {
          ++Stats.BranchPages;
          // A branch entry takes the key length plus 8 bytes, a leaf entry plus 4. With 20-byte
          // keys, 10 entries use 280 bytes in a branch and 240 in a leaf.
          Stats.BranchFreeBytes += Buffer - Keys * (KeyLength + 8);
        } else {
          ++Stats.LeafPages;
          const bool Compressed = (Tree.GetCompression() & CompressFull) != 0;
          // The compressed size counts only once a leaf holds more keys than fit uncompressed.
          // With a 4000-byte buffer and 20-byte keys, 200 keys would otherwise give 4000 - 4800, a
          // negative free space.
          Stats.LeafFreeBytes += Compressed && Keys > Page.GetMaximumKeys()
                                     ? Buffer - Page.GetCompressedSize()
                                     : Buffer - Keys * (KeyLength + 4);
        }
      },
      [&] { Stats = {}; });
  return Stats;
}

TIndexSpaceStats TIndexManagement::GetIndexSpaceStats(std::uint8_t Position) {
  TIndexSpaceStats Stats;
  WalkIndexPages(
      Position,
      [&](TPage& Page) {
        const std::int32_t Keys = Page.GetNumberOfKeys();
        const std::int32_t KeySize = Tree.GetKeyLength();
        if (IsBranchPage(Page.GetPageType())) {
          ++Stats.BranchPages;
          Stats.BranchBytes += Keys * (KeySize + 8);
        } else {
          ++Stats.LeafPages;
          Stats.LeafKeys += Keys;
          const bool Compressed = (Tree.GetCompression() & CompressFull) != 0;
          // In a compressed index the compressed size is used whatever the number of keys, unlike
          // in the free space above.
          Stats.LeafBytes += Compressed ? Page.GetCompressedSize() : Keys * (KeySize + 4);
        }
      },
      [&] { Stats = {}; });
  return Stats;
}

void TIndexManagement::WalkIndexPages(std::uint8_t Position,
                                      const std::function<void(TPage&)>& Visit,
                                      const std::function<void()>& Restart) {
  // Physical order has no tree; the caller's Stats keep their initial zeros.
  if (Position == PhysicalOrderPosition) return;
  Navigation.RunRead([&] {
    const std::uint8_t Former = Tree.GetIndexPos();
    try {
      Tree.InternalSetIndexPos(Position);
      // A change by another process starts the walk over from the root.
      for (bool Done = false; !Done;) {
        Restart();
        // Made anew for each pass, or pages seen in an abandoned pass would be reported as reached
        // twice.
        std::unordered_set<std::int32_t> Seen;
        const std::int32_t Root = Tree.GetRootPageNumber();
        // A root of 0 means no pages, so the pass ends at once with the cleared figures.
        Done = Root == 0 || WalkSubtree(Root, 1, Seen, Visit);
      }
    } catch (...) {
      Tree.InternalSetIndexPos(Former);
      throw;
    }
    Tree.InternalSetIndexPos(Former);
  });
}

bool TIndexManagement::WalkSubtree(std::int32_t Number, int Level,
                                   std::unordered_set<std::int32_t>& Seen,
                                   const std::function<void(TPage&)>& Visit) {
  TPage* Page = nullptr;
  if (!TakeTreePage(Number, Level == 1, Level, Seen, Page)) return false;
  std::vector<std::int32_t> Children;
  try {
    Visit(*Page);
    if (IsBranchPage(Page->GetPageType()))
      for (std::int32_t Slot = 1; Slot <= Page->GetNumberOfKeys(); ++Slot)
        Children.push_back(Page->GetRecordNumber(Slot));
  } catch (...) {
    Tree.PutPage(Page);
    throw;
  }
  // The child numbers were copied so the page can go back before the descent; the walk holds one
  // page at a time, however deep the tree.
  Tree.PutPage(Page);
  for (const std::int32_t Child : Children)
    if (!WalkSubtree(Child, Level + 1, Seen, Visit)) return false;
  return true;
}

}  // namespace vorlex
