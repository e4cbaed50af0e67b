// Questions asked of the tree without moving the cursor: whether a key is
// present, whether a key leads to its record, whether a subtree is sound;
// and the bulk walks over the leaf level that the filter optimiser and the
// read-ahead use.
#include <vector>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Descends from the root to a leaf, at each level taking the slot SearchScan gives for Key, and
// answers whether the leaf holds the key. A null root page means not found unless Root.Changed is
// set, which fetches the root again.
bool TIndexTree::SearchIndexKeys(const char* Key) {
  THeldPage Held(*this);
  for (;;) {
    const TRootFetch Root = GetRootPage();
    Held.Page = Root.Page;
    if (Held.Page == nullptr) {
      if (Root.Changed) continue;
      return false;
    }
    bool Restart = false;
    for (int Level = 1;; ++Level) {
      const TSlotFind Find = SearchScan(Held.Page, Key, static_cast<std::int16_t>(KeyLength));
      if (IsLeafPage(Held.Page->GetPageType())) return Find.Found;
      if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
      // The child's number must be read before Release, since the parent page is let go before the
      // child is fetched.
      const std::int32_t Child = Held.Page->GetRecordNumber(Find.Slot);
      Held.Release();
      // A child that can't be taken sends the search back to the root, because its number came
      // from a page no longer held.
      if (!GetLinkedPage(Child, TPageRole::Child, Held.Page)) {
        Restart = true;
        break;
      }
    }
    if (!Restart) return false;
  }
}

// Presence alone counts: the record number beside the key isn't compared, so a key already entered
// for the caller's own record also answers true.
bool TIndexTree::CheckForKeyViolation(const char* Key) {
  return SearchIndexKeys(Key);
}

// Follows the same descent as SearchIndexKeys, but a bad link answers false instead of raising or
// restarting. The key must also stand beside Record itself: found with another record number, it
// fails.
bool TIndexTree::VerifyIndexKey(const char* Key, std::int32_t Record) {
  THeldPage Held(*this);
  Held.Page = GetRootPage().Page;
  if (Held.Page == nullptr) return false;
  for (int Level = 1;; ++Level) {
    const TSlotFind Find = SearchScan(Held.Page, Key, static_cast<std::int16_t>(KeyLength));
    const std::int32_t Slot = Find.Slot;
    if (IsLeafPage(Held.Page->GetPageType()))
      return Find.Found && Held.Page->GetRecordNumber(Slot) == Record;
    // Copied because the parent page is released before the child's first key is compared with
    // this entry.
    std::vector<char> EntryKey(Held.Page->GetKey(Slot), Held.Page->GetKey(Slot) + KeyLength);
    if (Level >= MaxIndexLevels) return false;
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    Held.Release();
    if (Child < 1 || Child > Table()->GetPhysicalPagesUsed()) return false;
    Held.Page = GetPage(Child);
    if (Held.Page == nullptr || !PageServes(Held.Page, TPageRole::Child)) return false;
    if (CompareKeys(EntryKey.data(), Held.Page->GetKey(1), KeyLength) != 0) return false;
  }
}

// One page of a subtree check at Level (1 = the page asked about): deeper
// than a tree may grow means the links of a damaged file form a loop.
bool TIndexTree::VerifySubtree(std::int32_t PageNumber, const char* Key, std::int32_t Count,
                               int Level) {
  if (Level > MaxIndexLevels) return false;
  if (PageNumber < 1 || PageNumber > Table()->GetPhysicalPagesUsed()) return false;
  THeldPage Held(*this);
  Held.Page = GetPage(PageNumber);
  if (Held.Page == nullptr || !PageFitsIndex(Held.Page)) return false;
  TPage* Page = Held.Page;
  // A parent's entry repeats the first key of the page it points to; a null Key skips this test.
  if (Key != nullptr && CompareKeys(Page->GetKey(1), Key, KeyLength) != 0) return false;
  const std::int32_t Keys = Page->GetNumberOfKeys();
  const bool NoStatistics = NoKeyStatistics;
  if (IsLeafPage(Page->GetPageType())) {
    const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
    for (std::int32_t i = 1; i <= Keys; ++i) {
      const std::int32_t Record = Page->GetRecordNumber(i);
      if (Record < 1 || Record > Used) return false;
    }
    // A negative Count means the number of keys is not checked. With statistics on, a parent entry
    // counting 75 keys fails a leaf that holds 74.
    return Count < 0 || NoStatistics || Keys == Count;
  }
  // The entries are copied first: checking a child takes pages of its own.
  std::vector<std::vector<char>> EntryKeys(static_cast<std::size_t>(Keys));
  std::vector<std::int32_t> Children(static_cast<std::size_t>(Keys));
  std::vector<std::int32_t> Counts(static_cast<std::size_t>(Keys));
  for (std::int32_t i = 1; i <= Keys; ++i) {
    const auto At = static_cast<std::size_t>(i - 1);
    EntryKeys[At].assign(Page->GetKey(i), Page->GetKey(i) + KeyLength);
    Children[At] = Page->GetRecordNumber(i);
    Counts[At] = Page->GetLowerKeyCount(i);
  }
  const std::int32_t Total = Page->GetTotalLowerKeyCount();
  Held.Release();
  for (std::size_t i = 0; i < EntryKeys.size(); ++i)
    if (!VerifySubtree(Children[i], EntryKeys[i].data(), NoStatistics ? -1 : Counts[i], Level + 1))
      return false;
  // On an inner page, Count is matched against the total of its entries' lower key counts, and
  // each of those has just been checked against its own child.
  return NoStatistics || Count < 0 || Total == Count;
}

bool TIndexTree::VerifyNextIndexPage(std::int32_t PageNumber, const char* Key, std::int32_t Count) {
  return VerifySubtree(PageNumber, Key, Count, 1);
}

// Sets the bit of each record from the walk's slot up to and including EndKey, moving right leaf
// by leaf. Bits are only added, so those set before a result other than End stay set.
TStepResult TIndexTree::FilterSetIndexedBits(TTreeWalk& Walk, TRecordsBitmap* Bits,
                                             const char* EndKey) {
  CheckWalkState(Walk);
  if (CompareKeys(Walk.Page->GetKey(Walk.Slot), EndKey, KeyLength) > 0) return TStepResult::End;
  for (;;) {
    TPage* Page = Walk.Page;
    std::int32_t Last = Page->GetNumberOfKeys();
    bool PassesEnd = false;
    // Only a last key beyond EndKey ends the walk here; one equal to it goes on, as the next page
    // may hold more entries with that key.
    if (CompareKeys(Page->GetKey(Last), EndKey, KeyLength) > 0) {
      Last = EndScan(Page, EndKey);
      PassesEnd = true;
    }
    // The comparison is made for each slot, so a key past EndKey sets no bit whichever slot
    // EndScan gave.
    for (std::int32_t i = Walk.Slot; i <= Last; ++i)
      if (CompareKeys(Page->GetKey(i), EndKey, KeyLength) <= 0)
        Bits->SetBit(Page->GetRecordNumber(i));
    if (PassesEnd) return TStepResult::End;
    const TStepResult Next = GotoRightPage(Walk);
    if (Next != TStepResult::Moved) return Next;
    CheckWalkState(Walk);
  }
}

// Counts how many entries from Slot on, within this page, have record numbers that rise by one
// going forward or fall by one going back. With records 7, 8, 9, 12, Slot 1 and Max 10, going
// forward gives 3, as 12 is not the expected 10. A valid Slot counts itself, so 0 comes only from
// arguments that are refused.
std::int32_t TIndexTree::CountSequentialRecords(TPage* Page, std::int32_t Max, std::int32_t Slot,
                                                bool Forward) {
  if (Page == nullptr || Slot < 1 || Slot > Page->GetNumberOfKeys() || Max < 1) return 0;
  std::int32_t Count = 1;
  std::int32_t Expected = Page->GetRecordNumber(Slot);
  for (std::int32_t i = Slot + (Forward ? 1 : -1);
       Count < Max && i >= 1 && i <= Page->GetNumberOfKeys(); i += Forward ? 1 : -1) {
    Expected += Forward ? 1 : -1;
    if (Page->GetRecordNumber(i) != Expected) break;
    ++Count;
  }
  return Count;
}

}  // namespace vorlex
