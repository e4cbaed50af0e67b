// A shared index page held by a tree operation: released when the holder
// goes out of scope, so that an error raised in a descent leaves no page
// taken in the cache.
#pragma once

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

struct THeldPage {
  explicit THeldPage(TIndexTree& ATree) : Tree(ATree) {}
  ~THeldPage() { Tree.PutPage(Page); }
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;

  TIndexTree& Tree;
  TPage* Page = nullptr;
};

}  // namespace vorlex
