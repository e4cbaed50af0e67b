// The one-page search steps every descent is built from: binary searches
// over a page's slots (and two linear walks for range finds and record
// numbers), each giving the slot to follow and, where asked, the keys left
// of that slot, by which a logical position grows.
#include <cstddef>
#include <cstring>

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

namespace {

// A binary search over the slots comparing Length bytes of Key with each
// slot's key. Equal tells whether it stopped on an equal key (then Slot is
// that key); otherwise Below is the last slot whose key lies below Key (0
// when none) and Slot the first one above (count + 1 when none).
struct TSearch {
  bool Equal = false;
  std::int32_t Slot = 0;
  std::int32_t Below = 0;
};

// The search itself, with the key order Compare (negative, zero or positive
// as Key lies below, on or above a slot's key). GetKey checks the last slot
// against the page's bytes, which covers every slot before it, so the
// slots in between are addressed from the first one.
template <typename TCompare>
TSearch BinarySearchWith(TPage* Page, const char* Key, TCompare Compare) {
  TSearch S;
  std::int32_t Lo = 1;
  std::int32_t Hi = Page->GetNumberOfKeys();
  if (Hi < 1) {
    S.Slot = 1;
    return S;
  }
  const char* Last = Page->GetKey(Hi);
  const char* First = Page->GetKey(1);
  const auto Stride = static_cast<std::ptrdiff_t>(Page->GetSlotSize());
  // Keys added in ascending order (record IDs, counters, times) pass above
  // the last key of every page on their way down: one comparison settles
  // those, with the very result the search below would reach.
  if (Compare(Key, Last) > 0) {
    S.Below = Hi;
    S.Slot = Hi + 1;
    return S;
  }
  while (Lo <= Hi) {
    const std::int32_t Mid = (Lo + Hi) / 2;
    S.Slot = Mid;
    const int R = Compare(Key, First + (Mid - 1) * Stride);
    if (R == 0) {
      S.Equal = true;
      return S;
    }
    if (R > 0)
      Lo = Mid + 1;
    else
      Hi = Mid - 1;
  }
  S.Below = Hi;
  S.Slot = Lo;
  return S;
}

// An index whose keys order as bytes is searched with the byte comparison
// in line: the general comparison's dispatch would cost more than most of
// its comparisons, which settle within the first few bytes.
TSearch BinarySearch(TIndexTree& Tree, TPage* Page, const char* Key, std::uint16_t Length) {
  if (Tree.ComparesKeysAsBytes()) {
    return BinarySearchWith(
        Page, Key, [Length](const char* A, const char* B) { return std::memcmp(A, B, Length); });
  }
  return BinarySearchWith(Page, Key, [&Tree, Length](const char* A, const char* B) {
    return Tree.CompareKeys(A, B, Length);
  });
}

std::int32_t LastBelowOrFirst(const TSearch& S) {
  return S.Below >= 1 ? S.Below : 1;
}

std::int32_t FirstAboveOrLast(const TSearch& S, TPage* Page) {
  return S.Slot <= Page->GetNumberOfKeys() ? S.Slot : Page->GetNumberOfKeys();
}

}  // namespace

TSlotFind TIndexTree::SearchScan(TPage* Page, const char* Key, std::int16_t Length) {
  CheckPageHasKeys(Page);
  const TSearch S = BinarySearch(*this, Page, Key, static_cast<std::uint16_t>(Length));
  if (S.Equal) return {.Slot = S.Slot, .Found = IsLeafPage(Page->GetPageType())};
  return {.Slot = LastBelowOrFirst(S)};
}

TSlotFind TIndexTree::FindScan(TPage* Page, const char* Key, bool Nearest) {
  CheckPageHasKeys(Page);
  const TSearch S = BinarySearch(*this, Page, Key, KeyLength);
  TSlotFind Find;
  if (S.Equal) {
    Find.Slot = S.Slot;
    Find.Found = true;
  } else if (IsLeafPage(Page->GetPageType()) && Nearest) {
    Find.Slot = FirstAboveOrLast(S, Page);
  } else {
    Find.Slot = LastBelowOrFirst(S);
  }
  Find.KeysBefore = Page->GetPageKeyCount(Find.Slot);
  return Find;
}

TSlotFind TIndexTree::FindRangeScan(TPage* Page, const char* Key, bool Nearest,
                                    const char* EndKeyImage) {
  CheckPageHasKeys(Page);
  const bool Leaf = IsLeafPage(Page->GetPageType());
  const std::int32_t Count = Page->GetNumberOfKeys();
  TSlotFind Find{.Slot = 1};
  for (;;) {
    const char* SlotKey = Page->GetKey(Find.Slot);
    if (CompareKeys(SlotKey, EndKeyImage, KeyLength) > 0) break;
    const int R = CompareKeys(Key, SlotKey, KeyLength);
    if (R == 0) {
      Find.Found = Leaf;
      return Find;
    }
    if (R < 0) {
      if (Leaf && Nearest) return Find;
      break;
    }
    if (Find.Slot == Count) return Find;
    Find.KeysBefore += Page->GetLowerKeyCount(Find.Slot);
    ++Find.Slot;
  }
  // Past the key or the range's end: back to the slot before.
  if (Find.Slot > 1) {
    --Find.Slot;
    Find.KeysBefore -= Page->GetLowerKeyCount(Find.Slot);
  }
  return Find;
}

bool TIndexTree::GotoRecordScan(TTreeWalk& Walk, std::int32_t N) {
  TPage* Page = Walk.Page;
  std::int32_t& Slot = Walk.Slot;
  std::int32_t& Position = Walk.Position;
  CheckPageHasKeys(Page);
  const std::int32_t Count = Page->GetNumberOfKeys();
  const auto StepBack = [&] {
    if (Slot > 1) {
      --Slot;
      Position -= Page->GetLowerKeyCount(Slot);
    }
  };
  Slot = 1;
  for (;;) {
    if (Position > EffectiveRangeEnd()) {
      StepBack();
      if (IsLeafPage(Page->GetPageType())) AtEOF = true;
      return false;
    }
    const std::int32_t R = RelativePosition(Position);
    if (R == N) return true;
    if (R > N) {
      StepBack();
      return false;
    }
    if (Slot == Count) return false;
    Position += Page->GetLowerKeyCount(Slot);
    ++Slot;
  }
}

void TIndexTree::FirstScan(TTreeWalk& Walk) {
  CheckPageHasKeys(Walk.Page);
  Walk.Slot = 1;
}

void TIndexTree::LastScan(TTreeWalk& Walk) {
  CheckPageHasKeys(Walk.Page);
  Walk.Slot = Walk.Page->GetNumberOfKeys();
  Walk.Position += Walk.Page->GetPageKeyCount(Walk.Slot);
}

std::int32_t TIndexTree::BeginScan(TPage* Page, const char* Key) {
  CheckPageHasKeys(Page);
  const TSearch S = BinarySearch(*this, Page, Key, KeyLength);
  if (S.Equal) return S.Slot;
  if (IsLeafPage(Page->GetPageType())) return FirstAboveOrLast(S, Page);
  return LastBelowOrFirst(S);
}

std::int32_t TIndexTree::EndScan(TPage* Page, const char* Key) {
  CheckPageHasKeys(Page);
  const TSearch S = BinarySearch(*this, Page, Key, KeyLength);
  return S.Equal ? S.Slot : LastBelowOrFirst(S);
}

void TIndexTree::FirstRangeScan(TTreeWalk& Walk, const char* Key) {
  Walk.Slot = BeginScan(Walk.Page, Key);
  Walk.Position += Walk.Page->GetPageKeyCount(Walk.Slot);
}

void TIndexTree::LastRangeScan(TTreeWalk& Walk, const char* Key) {
  Walk.Slot = EndScan(Walk.Page, Key);
  Walk.Position += Walk.Page->GetPageKeyCount(Walk.Slot);
}

TSlotFind TIndexTree::InsertSearch(TPage* Page, const char* Key) {
  // The page gate the descent took it through checked it already.
  const TSearch S = BinarySearch(*this, Page, Key, KeyLength);
  return {.Slot = S.Equal ? S.Slot : S.Below, .Found = S.Equal};
}

std::int32_t TIndexTree::DeleteScan(TPage* Page, const char* Key) {
  CheckPageHasKeys(Page);
  const TSearch S = BinarySearch(*this, Page, Key, KeyLength);
  return S.Equal ? S.Slot : LastBelowOrFirst(S);
}

}  // namespace vorlex
