// A shared index page held by a tree operation, with the slot and logical
// position a walk from it stands on: released when the holder goes out of
// scope, so that an error raised in a descent leaves no page taken in the
// cache.
#pragma once

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/btree/tree_walk.h"

namespace vorlex {

struct THeldPage : TTreeWalk {
  explicit THeldPage(TIndexTree& ATree) : Tree(ATree) {}
  ~THeldPage() { Tree.PutPage(Page); }
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;

  TIndexTree& Tree;
};

}  // namespace vorlex
