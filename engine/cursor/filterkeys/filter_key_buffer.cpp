/*
 * Orders a filter key against a raw key image through its own tree, which must be set.
 */
#include "engine/cursor/filterkeys/filter_key_buffer.h"

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

int CompareFilterKeys(const TFilterKeyBuffer& Buffer, const char* Key) {
  return Buffer.Tree->CompareKeys(Buffer.Key.data(), Key, Buffer.Tree->GetKeyLength());
}

}  // namespace vorlex
