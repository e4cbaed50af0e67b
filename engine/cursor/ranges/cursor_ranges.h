// TCursorRanges: the range a cursor's current index is narrowed to, the
// keys between a start and an end key, and the logical positions of its
// first and last key that the counts, record numbers and moves use. Without
// an active range (and in physical order, or with filters active) the
// positions span the whole table: 1 to its record count.
//
// A range belongs to the current index: choosing another index ends it.
// After every change of the table the cursor detects, UpdateRange finds
// the positions again.
#pragma once

#include <cstdint>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/find/cursor_find.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/navigation/cursor_navigation.h"

namespace vorlex {

class TCursorRanges {
 public:
  TCursorRanges(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorNavigation& ANavigation,
                TCursorFind& AFind)
      : Identity(AIdentity), Tree(ATree), Navigation(ANavigation), Find(AFind) {}
  TCursorRanges(const TCursorRanges&) = delete;
  TCursorRanges& operator=(const TCursorRanges&) = delete;

  // One read of the table. Narrows the current index to the keys from
  // Start to End (each a record buffer or a key image as Data says; null:
  // open at that end). A start of the first StartFieldCount fields (when
  // 0 < StartFieldCount < the key field count, or on a non-unique index,
  // where 0 means every key field) is filled low after them; the end
  // likewise with EndFieldCount, filled high. The cursor then finds its
  // record again inside the range. Nothing in physical order.
  void SetRange(TSearchData Data, const void* Start, std::int32_t StartFieldCount, const void* End,
                std::int32_t EndFieldCount);
  // One read of the table: ends the range and finds the current record
  // again in the whole index.
  void ResetRange();
  // Ends the range: keys zeroed, positions 1 to the table's record count.
  void CancelRange();
  // The start (end) key: the first KeyLength bytes of Key, zeros after.
  void SetBeginIndexRange(const char* Key);
  void SetEndIndexRange(const char* Key);
  void ActivateRange() { Tree.Range().Active = true; }
  // The positions of the range's first and last key (0 for both when no
  // key lies inside); without an active range 1 and the record count. An
  // index without key counts gets 1 and the number of keys inside.
  // Starts again from the root when another process changed the index.
  void UpdateRange();
  // The keys of the current index from Low to High (both full key images,
  // inclusive); 0 when Low sorts after High. Taken from the key counts of
  // the branch entries, or counted along the leaf level for an index
  // without them; starts again from the root after another process's
  // change.
  std::int32_t CountKeysBetween(const char* Low, const char* High);

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // Which end a descent looks for.
  enum class TRangeEnd : std::uint8_t { Start, End };
  // Walk from its held root down to the leaf towards that end's key,
  // standing on the first key at or above the start key (the last at or
  // below the end key) with its logical position. False, with no page held,
  // when a change asks for another pass.
  bool DescendToLeaf(TRangeEnd Which, const char* Key, TTreeWalk& Walk);
  // One descent to the position of that end (Key the start or end key);
  // false when a change asks for another. Position (out) is 0 when no key
  // lies on the range's side.
  bool FindEndPass(TRangeEnd Which, const char* Key, std::int32_t& Position);
  // For an index without key counts: the keys from Start to End, counted
  // along the leaf level; false when a change asks for another pass.
  bool CountKeysPass(const char* Start, const char* End, std::int32_t& Count);
  // The logical positions of the first and last key from Low to High (both
  // 0 when none lies inside).
  void FindKeyPositions(const char* Low, const char* High, std::int32_t& Start, std::int32_t& End);
  // A start (end) key from Data into Key (zeros beyond KeyLength), filled
  // low (high) after the fields it gives.
  void BuildRangeKey(TSearchData Data, const void* Source, std::int32_t FieldCount, TRangeEnd Which,
                     char* Key);

  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorNavigation& Navigation;
  TCursorFind& Find;
};

}  // namespace vorlex
