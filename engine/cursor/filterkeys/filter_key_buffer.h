// One filter key: the key image of a record in the set of a cursor's
// selective filter, with the cursor's tree whose current index orders it. A
// cursor keeps its filter keys sorted by CompareFilterKeys, so that a key
// is found by binary search.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TIndexTree;

// A plain stored record.
struct TFilterKeyBuffer {
  std::vector<char> Key;       // the key length of the index it was built for
  TIndexTree* Tree = nullptr;  // the owning cursor's tree, whose key comparison orders Key
  std::int32_t Record = 0;     // the record whose key it is
};

// The order of Buffer's key and Key (a key image of the same index) by the
// owning tree's key comparison over its current key length: -1, 0 or 1.
int CompareFilterKeys(const TFilterKeyBuffer& Buffer, const char* Key);

}  // namespace vorlex
