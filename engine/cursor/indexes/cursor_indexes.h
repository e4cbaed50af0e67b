// TCursorIndexes: choosing the index a cursor navigates by, by position or
// by name, the table's index counts, and filling the automatic primary
// index from the live records (also when a table's index file was lost and
// made anew empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"

namespace vorlex {

class TCursorIndexes {
 public:
  TCursorIndexes(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorRecords& ARecords,
                 TCursorNavigation& ANavigation)
      : Identity(AIdentity), Tree(ATree), Records(ARecords), Navigation(ANavigation) {}
  TCursorIndexes(const TCursorIndexes&) = delete;
  TCursorIndexes& operator=(const TCursorIndexes&) = delete;

  // Navigates by the index at Position (0 primary, 1-30 secondary, 31
  // full-text, 255 physical order); nothing when it is the current one.
  // One read of the table: the range ends, the filters are brought up to
  // date and the current record is found again in the new order.
  void SetIndexPos(std::uint8_t Position);
  // As SetIndexPos for the index of that name (ignoring case; the primary
  // index's name is empty). Nothing when it names the current index; 10022
  // for a name no index has, the current index kept.
  void SetIndexName(const std::string& Name);

  // Whether slot 0 holds the automatic primary index (record IDs).
  bool GetAutoPrimaryIndex() const;
  // Secondary indexes of the table.
  std::uint8_t GetIndexCount() const;
  void SetIndexCount(std::uint8_t Value);

  // Fills the (empty) primary index from every live record slot and makes
  // the table's record count theirs. The caller holds the table write lock.
  // The cursor is left on index 0 with no position.
  void AddAutoPrimaryIndex();
  // Fills the empty index at Position from every live record at once: the
  // keys in key order, laid on full pages from the leaves up, when they take
  // at most SortBytes; else added one by one. 9729 for a repeated key of a
  // unique index. The caller holds the table write lock, flushes after and
  // refreshes the cursor (its range and counts are the empty index's); the
  // cursor stays on its index, with no position.
  static constexpr std::size_t DefaultSortBytes = std::size_t{32} << 20;
  void FillIndexInKeyOrder(std::uint8_t Position, std::size_t SortBytes = DefaultSortBytes);
  // What the caller of FillIndexFromKeys knows of its keys' order.
  enum class TKeysOrder : std::uint8_t {
    Unknown,    // any order, equal keys possible: checked, sorted when not in order
    Ascending,  // each key above the one before it in the index's order
  };
  // As FillIndexInKeyOrder, from keys the caller took as the records were
  // stored: Keys holds one key of the index's key length per entry of
  // Numbers (its record's slot), in any order unless Known says Ascending
  // (then they are laid as they stand, with no check). The records are not
  // read again. Keys that do not account for every record slot of the
  // table, each live, are set aside and the records read as
  // FillIndexInKeyOrder does.
  void FillIndexFromKeys(std::uint8_t Position, std::vector<char> Keys,
                         std::vector<std::int32_t> Numbers, TKeysOrder Known = TKeysOrder::Unknown);
  // After the table made a lost index file anew: under the table write
  // lock, slot 0 becomes the automatic primary index filled from the
  // records and slot 31 the empty full-text index; secondary indexes are
  // not rebuilt. Flushed before the lock goes.
  void RebuildMissingIndex();

 private:
  // FillIndexInKeyOrder on the tree's current index; FillKeyByKey when
  // its keys would take too much memory to sort.
  void FillCurrentIndex(std::size_t SortBytes);
  // Lays Keys (one per entry of Numbers, in any order unless Known says
  // Ascending) on the empty current index, from the leaves up.
  void LayKeysInOrder(std::vector<char> Keys, std::vector<std::int32_t> Numbers,
                      TKeysOrder Known = TKeysOrder::Unknown);
  // Runs Fill with the tree on the index at Position, and puts it back on
  // its former index after, also on a failure.
  void OnIndex(std::uint8_t Position, const std::function<void()>& Fill);
  // Adds the key of every live record in record order, one by one.
  void FillKeyByKey();
  // Calls Each with the number of every live record, in record order, and
  // its key in the tree's current index. The caller holds the table write
  // lock.
  void ForEachLiveRecordKey(const std::function<void(std::int32_t Number, const char* Key)>& Each);
  TDataTable* Table() const { return Identity.GetTable(); }

  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorNavigation& Navigation;
};

}  // namespace vorlex
