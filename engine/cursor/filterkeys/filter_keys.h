// TFilterKeys: the sorted filter keys of a cursor. When the cursor's
// filters keep few records (at most TableFilterIndexThreshhold percent of the
// table's physical records, 1 % by default), the key images of those records
// in the current index are kept in index order, each with its record number.
// Positioning on the index then searches this short list and descends only
// to the key it chose, instead of walking the index and skipping every key
// whose record the filters reject. While nothing changed the table since the
// keys were read, it does not even descend: the position stands on the key
// and its record, and takes its place in the index only when something asks
// for it (TIndexTree::DeferPosition).
// It installs itself as the tree's filter-key route (see TFilterKeyRoute).
//
// The keys belong to the index, key length and combined set they were built
// from; they serve only while the filters are active on that index, no range
// is active, and they hold as many keys as the combined set holds records.
// Otherwise the tree walks the index, which always answers by the combined
// set, so the keys only ever make a walk shorter, never different.
//
// They are built anew whenever the combined set is (filter changes, change
// detection, index switches) and follow the cursor's own posts record by
// record. A descent that meets another process's change builds them again;
// a key the index no longer holds (a stale set) drops them until the next
// build.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursor/btree/filter_key_route.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/filterkeys/filter_key_buffer.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/update_stamps.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"

namespace vorlex {

class TFilterKeys final : public TFilterKeyRoute {
 public:
  // Installs itself on ATree, which must outlive it.
  TFilterKeys(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorRecords& ARecords,
              TCursorNavigation& ANavigation);
  ~TFilterKeys();
  TFilterKeys(const TFilterKeys&) = delete;
  TFilterKeys& operator=(const TFilterKeys&) = delete;

  // --- The list ------------------------------------------------------------------
  // Frees the keys; then, while some filter is active, builds them for the
  // combined set in the current index unless the table is empty, the
  // cursor navigates in physical order, a range is active, the set is empty
  // or holds more than the threshold's share of the physical records. The
  // keys are only marked due: the first positioning that needs them reads
  // the set's records (releasing the table read lock at the end, also on a
  // failure, which leaves no keys).
  void RebuildFilterKeys();
  void FreeFilterKeys();
  // Binary search for Key (a key image of the current index): true and its
  // index (out), or false and the index where it would be inserted; false
  // and 0 without keys.
  bool SearchFilterKeys(const char* Key, std::int32_t& Index) const;

  // --- Record upkeep (posting) ---------------------------------------------------
  // After record RecordNumber was written (OldData and NewData its images
  // before and after; the same image after an append) and its bit in the
  // combined set brought up to date: the old key leaves the list, the new
  // one takes its sorted place while the record's bit is set.
  void UpdateRecordFilterKey(std::int32_t RecordNumber, const std::uint8_t* NewData,
                             const std::uint8_t* OldData);
  // The key of RecordData leaves the list.
  void DeleteRecordFilterKey(const std::uint8_t* RecordData);

  // --- Questions -----------------------------------------------------------------
  // Whether keys were built (possibly none) and for which index.
  bool GetBuilt() const { return Built; }
  std::uint8_t GetBuiltIndexPos() const { return BuiltIndexPos; }
  std::int32_t GetFilterKeyCount() const { return static_cast<std::int32_t>(Keys.size()); }
  // Whether positioning goes through the keys now.
  bool Serves() const;

  // --- Positioning (TFilterKeyRoute) -------------------------------------------
  bool GotoFirst() override;
  bool GotoLast() override;
  bool FindKey(const char* Key, bool Nearest, bool& Found) override;
  bool GotoRecordNumber(std::int32_t N) override;
  bool SkipKeys(std::int32_t N) override;

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  std::int32_t Count() const { return static_cast<std::int32_t>(Keys.size()); }
  // Whether the set is small enough for keys (see RebuildFilterKeys).
  bool WantsKeys() const;
  // False when Serves cannot answer true: no keys fall due and none were
  // built for an active filter. Every positioning of a cursor without
  // filters asks the route first, so this is settled in line.
  bool MayServe() const { return Due || (Built && Tree.Filters().Active); }
  // GotoFirst, GotoLast and SkipKeys once MayServe answered true.
  bool GotoFirstServed();
  bool GotoLastServed();
  bool SkipKeysServed(std::int32_t N);
  // Whether the table is as the keys were read: nothing changed it since,
  // not this cursor's posts (which keep the keys in step but are not
  // re-checked against the index), another cursor's or another process's.
  // Then every key stands in the index with its record, and a position on
  // one need not be looked up there (TIndexTree::DeferPosition).
  bool MatchTable() const;
  // Reads the records of the combined set into Keys, sorted.
  void ReadSetKeys();
  // Positions on key Index as TakeKey does; while the table is as the keys
  // were read, without reading the index (a deferred position).
  bool PlaceKey(std::int32_t Index);
  // Positions on key Index: true with both crack flags clear. False when
  // the descent met another process's change (the keys were built again)
  // or the index does not hold the key (the keys were dropped): the caller
  // starts over.
  bool TakeKey(std::int32_t Index);
  // Runs Pass (which answers false when TakeKey did) until it completes
  // while the keys serve: true when it completed, false when the keys
  // stopped serving and the tree must walk.
  template <typename TPass>
  bool RunPasses(TPass Pass);
  bool GotoRecordNumberPass(std::int32_t N);
  bool SkipKeysPass(std::int32_t N);

  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorNavigation& Navigation;
  std::vector<TFilterKeyBuffer> Keys;
  bool Built = false;
  // The table's update stamps when the keys were read: every change to the
  // table moves one of them (the posts of every cursor of this process
  // raise them, another process's appear when the table reads its headers
  // again under a lock).
  TUpdateStamps BuiltStamps;
  std::uint8_t BuiltIndexPos = 0;
  std::uint16_t BuiltKeyLength = 0;
  // Keys the set wants but nobody has needed yet: the first positioning
  // that goes through them reads them. DueSteps counts the single steps the
  // tree walked meanwhile, so that a reposition's few steps do not pay for
  // reading the whole set.
  bool Due = false;
  std::uint8_t DueSteps = 0;
};

}  // namespace vorlex
