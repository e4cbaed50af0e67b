// The road the tree's positioning takes through the sorted filter keys of a
// selective filter. While a cursor keeps such keys for its current index,
// moving to the first or last record, to a key, to a record number or by a
// number of keys searches the short key list and descends only to the key
// chosen, instead of walking the index and testing the filter bitmap at
// every key. The cursor's filter-key store (engine/cursor/filterkeys)
// implements it and installs itself on the tree.
#pragma once

#include <cstdint>

namespace vorlex {

class TFilterKeyRoute {
 public:
  // Each answers false, touching nothing, when no filter keys serve the
  // current index and filters: the tree then positions by its own walk.
  // True means the position was taken through the filter keys (or reset when
  // they hold no key), with the crack flags as the tree's walk would leave
  // them.
  virtual bool GotoFirst() = 0;
  virtual bool GotoLast() = 0;
  // Key (a full key image of the current index) or, with Nearest, the first
  // key after it (the last one with AtEOF when none follows); Found (out)
  // tells an equal key. Not found and not Nearest leaves the position.
  virtual bool FindKey(const char* Key, bool Nearest, bool& Found) = 0;
  // The first record of the set whose logical position is at least N, with
  // the tree's crack flags before the first and after the last record.
  virtual bool GotoRecordNumber(std::int32_t N) = 0;
  // N (not 0) records of the set forward or back; an end reached stops on
  // the edge record with AtEOF (AtBOF) set.
  virtual bool SkipKeys(std::int32_t N) = 0;

 protected:
  ~TFilterKeyRoute() = default;
};

}  // namespace vorlex
