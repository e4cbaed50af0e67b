// The move to a range's first key from the leaf a reset position stood on.
// A join that reads its target through an index range narrows the range to
// each outer row's key and reads from its first key; with outer keys in
// ascending order that key mostly lies a few keys on in the leaf the last
// row ended on. The leaf is fetched from the cache as every step fetches
// it, after the read's change detection, and trusted only as a step trusts
// its copy: a leaf of the index's format still holding the old position's
// key and record at the old slot. Every key the move decides on is read
// from that page, or from the copy when the cache holds the leaf at the
// copy's own revision (the same bytes); anything unexpected leaves the move
// to the descent from the root.
#include <cstddef>
#include <cstring>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/btree/key_bytes.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Keys walked past on the leaf before the descent is left to find the start.
constexpr std::int32_t NearKeys = 32;

}  // namespace

void TIndexTree::KeepLeafHint() {
  LeafHint.Page = 0;
  // Only a position on a key of its copy whose logical position was counted
  // with its leaf. The key and record stay in the copy, which the reset
  // leaves as it is: the hint names the copy's revision and slot, and
  // whatever copies another leaf over it takes another revision.
  if (IndexPage == nullptr || IndexPageSlot < 1 || IndexPageSlot > IndexPage->GetNumberOfKeys() ||
      Table() == nullptr || IndexPage->Number == 0 || !IsLeafPage(IndexPage->GetPageType()) ||
      IndexPage->Number != CountedPage || IndexPageSlot != CountedSlot ||
      LogicalPosition != CountedPosition) {
    return;
  }
  LeafHint.Table = Table();
  LeafHint.IndexPos = IndexPos;
  LeafHint.Slot = IndexPageSlot;
  LeafHint.FirstPosition = LogicalPosition - (IndexPageSlot - 1);
  LeafHint.Stamps.Synch(*Table());
  LeafHint.Revision = IndexPage->GetRevision();
  LeafHint.Page = IndexPage->Number;
}

bool TIndexTree::GotoRangeStartOnLeaf() {
  const std::int32_t Number = LeafHint.Page;
  LeafHint.Page = 0;
  // Only straight after the reset (slot 0): any other positioning since
  // took a key of the copy or deferred one.
  if (Number == 0 || IndexPageSlot != 0 || IndexPage == nullptr || !KeyRange.Active ||
      Filter.Active || GetIsPhysicalNavigation() || LeafHint.Table != Table() ||
      LeafHint.IndexPos != IndexPos || LeafHint.Stamps.Differ(*Table()) || GetRecordCount() == 0) {
    return false;
  }
  // The copy still holds the bytes of the leaf the reset left when it is of
  // the hint's revision (see TPage::GetRevision).
  const bool CopyHeld = IndexPage->GetRevision() == LeafHint.Revision;
  THeldPage Held(*this);
  // While the cache holds that leaf at the same revision, the copy is the
  // leaf as it stands and the move reads it there, taking nothing from the
  // cache.
  const bool OnCopy = CopyHeld && CachedAtRevision(Number, LeafHint.Revision);
  // A page past the index's pages in use is never taken: CachedAtRevision
  // answers false for it, and the fetch is not tried.
  if (!OnCopy) {
    if (Number > Table()->GetPhysicalPagesUsed()) return false;
    Held.Page = GetPage(Number);
    if (Held.Page == nullptr) return false;
  }
  TPage* Page = OnCopy ? IndexPage : Held.Page;
  const std::int32_t Count = Page->GetNumberOfKeys();
  std::int32_t Slot = LeafHint.Slot;
  // A leaf of the revision the position was copied from is that leaf as it
  // was checked then. Any other (read again, or changed) is checked now and
  // must show the old key and record where they stood, as the copy still
  // shows them.
  if (Page->GetRevision() != LeafHint.Revision) {
    if (!CopyHeld || !PageFitsIndex(Page) || !IsLeafPage(Page->GetPageType())) return false;
    if (Slot < 1 || Slot > Count || Slot > IndexPage->GetNumberOfKeys() ||
        Page->GetRecordNumber(Slot) != IndexPage->GetRecordNumber(Slot) ||
        std::memcmp(Page->GetKey(Slot), IndexPage->GetKey(Slot), KeyLength) != 0) {
      return false;
    }
  }
  // The keys are read in place, every slot lying within the page as the
  // first and the last show, and compared in the index's order, asked once.
  const char* Slots = Page->GetKey(1);
  Page->GetKey(Count);
  const auto Stride = static_cast<std::ptrdiff_t>(Page->GetSlotSize());
  const auto KeyAt = [Slots, Stride](std::int32_t At) { return Slots + (At - 1) * Stride; };
  const bool AsBytes = ComparesKeysAsBytes();
  const auto Order =
      [ this, AsBytes ](const char* A, const char* B) __attribute__((always_inline)) {
    return AsBytes ? CompareKeyBytes(A, B, KeyLength) : CompareKeys(A, B, KeyLength);
  };
  const char* Start = KeyRange.StartKey.data();
  if (Order(KeyAt(Slot), Start) >= 0) {
    // The range starts at the old key or before it: the old key is its first
    // only when the key before it lies below the start (or there is none).
    const bool First = Slot > 1 ? Order(KeyAt(Slot - 1), Start) < 0 : Page->GetLeftNumber() == 0;
    if (!First) return false;
  } else {
    // Keys below the start are passed; the first at or above it is the
    // range's first key when the leaf holds it.
    std::int32_t Walked = 0;
    do {
      if (++Slot > Count || ++Walked > NearKeys) return false;
    } while (Order(KeyAt(Slot), Start) < 0);
  }
  if (Order(KeyAt(Slot), KeyRange.EndKey.data()) > 0) {
    // No key lies in the range: reset, as the descent leaves it. The leaf
    // still serves the next range.
    ResetIndexPosition();
    LeafHint.Page = Number;
    return true;
  }
  const std::int32_t Advance = Slot - LeafHint.Slot;
  // Outer keys that advanced by some keys this time mostly advance as far
  // the next time: that key's record is asked for now, a whole outer row
  // before its read, which then finds it in the processor's caches instead
  // of waiting for memory. Its number is read before the page is let go.
  // A sampled profile charges the hint itself with the wait for the
  // record's page translation, but that wait then leaves the read: without
  // the hint the join runs a fifth slower, a hint two rows ahead is slower
  // too, and one of a single line gains nothing.
  const std::int32_t Ahead = Slot + Advance;
  const std::int32_t AheadRecord =
      Ahead > Slot && Ahead <= Count
          ? GetImageInt32(reinterpret_cast<const std::uint8_t*>(KeyAt(Ahead)),
                          static_cast<std::size_t>(SlotRecordOffset(Page->Format.KeySize)))
          : 0;
  if (OnCopy) {
    IndexPage->Number = Number;
    TakeCopySlot(Slot, LeafHint.FirstPosition + (Slot - 1));
  } else {
    Held.Slot = Slot;
    Held.Position = LeafHint.FirstPosition + (Slot - 1);
    TakePosition(Held);
  }
  if (AheadRecord != 0 && Table()->GetDataFile() != nullptr)
    Table()->GetDataFile()->PrefetchBlock(AheadRecord);
  AtBOF = false;
  AtEOF = false;
  return true;
}

}  // namespace vorlex
